/*
 * Loads a compiled surface package from inline text or a file, checks its format, makes its
 * parameter types canonical and derives the bridge view. run_load_surface_package picks the text
 * source and deserializes it inside a document storage scope. It then splits the stored
 * diagnostics into errors and warnings and calls surface_bridge_from_package, which uses
 * bridge_group_lookup and bridge_parameter_from_spec for the parameters and
 * bridge_passes_from_package for the passes. The field tables at the end fix the JSON names and
 * order of the bridge and the result.
 */
#include "surface_package/load_surface_package.h"

#include <filesystem>
#include <string_view>
#include <utility>

#include <fmt/core.h>

#include "common/parameter_type.h"
#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/text.h"
#include "json_text_files/typed_record.h"
#include "surface_package/package_diagnostics.h"

namespace kesto {
namespace {

// Used in "<inline:...>" when inline content comes with neither a path nor a label.
constexpr std::string_view kDefaultInlineLabel = "attached.msfc";
constexpr std::string_view kDefaultGroup = "Default";

}  // namespace

BridgeGroupLookup bridge_group_lookup(const std::vector<SurfaceGroupInfo>& groups) {
  BridgeGroupLookup lookup;
  // Visiting the pairs in group order and overwriting keeps the last listing,
  // as a stable sort by name that keeps the last of equal names would.
  for (const auto& group : groups) {
    for (const auto& name : group.parameters) lookup.insert_or_assign(name, group.group_name);
  }
  return lookup;
}

BridgeParameter bridge_parameter_from_spec(const SurfaceParameterSpec& spec, const BridgeGroupLookup& groups) {
  // A name that no group lists gets kDefaultGroup; a name listed in groups A and then B gets B.
  const auto group = groups.find(spec.name);
  return BridgeParameter{spec.name,
                         spec.ui_label,
                         spec.type,
                         spec.default_value,
                         spec.instance_visible,
                         spec.range,
                         group == groups.end() ? std::string(kDefaultGroup) : group->second,
                         spec.comment};
}

// The map is walked in key order, so "Bloom" comes out before "Forward".
std::vector<BridgePass> bridge_passes_from_package(const std::map<std::string, SurfacePassPackage>& passes) {
  std::vector<BridgePass> out;
  out.reserve(passes.size());
  for (const auto& [name, pass] : passes) {
    out.push_back(BridgePass{name, pass.requires_.vs, pass.requires_.ps, pass.vs_surface_code, pass.ps_surface_code,
                             pass.vs_runtime_code, pass.ps_runtime_code});
  }
  return out;
}

SurfaceBridge surface_bridge_from_package(const MaterialSurfacePackage& package) {
  SurfaceBridge bridge;
  bridge.template_name = package.template_name;
  bridge.shading_model = package.shading_model;
  bridge.material_effect_type = package.material_effect_type;
  bridge.material_usage = package.material_usage;
  bridge.supported_render_pass = package.supported_render_pass;
  bridge.render_queue = package.render_queue;
  bridge.sort_key = package.sort_key;
  bridge.support_bloom = package.support_bloom;
  bridge.render_state = package.render_state;
  // Hidden parameters stay in the package's parameter table but are left out of the bridge.
  const BridgeGroupLookup groups = bridge_group_lookup(package.group_infos);
  for (const auto& spec : package.parameter_table) {
    if (spec.instance_visible) bridge.parameters.push_back(bridge_parameter_from_spec(spec, groups));
  }
  bridge.passes = bridge_passes_from_package(package.passes);
  return bridge;
}

ToolResult<LoadSurfacePackageResult> run_load_surface_package(const LoadSurfacePackageArgs& args) {
  // Both inputs are trimmed, so whitespace-only content counts as absent and the path is used.
  const std::string path(jtf::trim_unicode_whitespace(args.package_path));
  const std::string_view content =
      args.package_content ? jtf::trim_unicode_whitespace(*args.package_content) : std::string_view{};

  LoadSurfacePackageResult result;
  // Owns the text read from disk while package_text views it.
  std::string file_text;
  std::string_view package_text;
  if (!content.empty()) {
    // Inline content wins; a path given with it only names the package.
    package_text = content;
    if (!path.empty()) {
      result.package_path = path;
    } else {
      const std::string_view label =
          args.package_label ? jtf::trim_unicode_whitespace(*args.package_label) : std::string_view{};
      // A label " mat " gives "<inline:mat>"; no label gives "<inline:attached.msfc>".
      result.package_path = fmt::format("<inline:{}>", label.empty() ? kDefaultInlineLabel : label);
    }
  } else if (!path.empty()) {
    // A folder passes here and is refused by the read.
    if (!jtf::metadata_readable(path)) return tool_error(ToolError::not_found("package not found: " + path));
    auto text = jtf::read_utf8_file(std::filesystem::path(path));
    if (!text) return tool_error(ToolError::io(fmt::format("read package '{}': {}", path, text.error())));
    file_text = std::move(*text);
    package_text = file_text;
    result.package_path = path;
  } else {
    // Neither usable content nor a path is an input error, not a not-found.
    return tool_error(ToolError::invalid_input("missing required field: package_path or package_content"));
  }

  // The package and the bridge live as long as the result, whose texts and
  // values its conversion moves into the tool's JSON result.
  const jtf::DocumentStorageScope storage;
  auto package = deserialize_material_surface_package(package_text);
  if (!package) return tool_error(ToolError::invalid_input("parse .msfc json: " + package.error().display()));
  // Checked only once the whole document has been read: a package that is
  // malformed or incomplete reports that first, whatever its format.
  if (package->format != kSurfacePackageFormat) {
    return tool_error(ToolError::invalid_input(fmt::format(
        "unsupported .msfc format '{}'; expected {}", package->format, kSurfacePackageFormat)));
  }
  result.package = std::move(*package);
  // Files hold display forms ("Color", "2D", "Range"); everything past the
  // loader works with the canonical ones.
  for (auto& spec : result.package.parameter_table) spec.type = normalize_parameter_type(spec.type);

  result.warnings = warning_diagnostics_as_messages(result.package.diagnostics);
  result.errors = error_diagnostics_as_messages(result.package.diagnostics);
  // ok reflects only the error diagnostics stored in the package; a package carrying errors still
  // loads, with ok false.
  result.ok = result.errors.empty();
  // Built after the types are normalized, as surface_bridge_from_package requires.
  result.bridge = surface_bridge_from_package(result.package);
  return result;
}

jtf::Result<jtf::Json, std::string> serialize_load_surface_package_result(LoadSurfacePackageResult&& result) {
  // Opens its own scope, because the one in run_load_surface_package ended with that call.
  const jtf::DocumentStorageScope storage;
  return jtf::to_json_value(std::move(result));
}

}  // namespace kesto

// ---- field tables ------------------------------------------------------------------

using jtf::FieldDesc;
using jtf::required_field;

const std::vector<FieldDesc<kesto::BridgeParameter>>& jtf::RecordDecl<kesto::BridgeParameter>::fields() {
  using R = kesto::BridgeParameter;
  // `range` and `comment` are written as null when absent.
  static const std::vector<FieldDesc<R>> f = {
      required_field("name", &R::name),
      required_field("ui_label", &R::ui_label),
      required_field("type", &R::type),
      required_field("default", &R::default_value),
      required_field("instance_visible", &R::instance_visible),
      required_field("range", &R::range),
      required_field("group", &R::group),
      required_field("comment", &R::comment),
  };
  return f;
}

const std::vector<FieldDesc<kesto::BridgePass>>& jtf::RecordDecl<kesto::BridgePass>::fields() {
  using R = kesto::BridgePass;
  static const std::vector<FieldDesc<R>> f = {
      required_field("render_pass", &R::render_pass),
      required_field("requires_vs", &R::requires_vs),
      required_field("requires_ps", &R::requires_ps),
      required_field("vs_surface_code", &R::vs_surface_code),
      required_field("ps_surface_code", &R::ps_surface_code),
      required_field("vs_runtime_code", &R::vs_runtime_code),
      required_field("ps_runtime_code", &R::ps_runtime_code),
  };
  return f;
}

const std::vector<FieldDesc<kesto::SurfaceBridge>>& jtf::RecordDecl<kesto::SurfaceBridge>::fields() {
  using R = kesto::SurfaceBridge;
  // The shared description fields come first, then parameters and passes; the lambda builds the
  // list once, on first use.
  static const std::vector<FieldDesc<R>> f = [] {
    std::vector<FieldDesc<R>> fields = kesto::surface_description_fields<R>();
    fields.push_back(required_field("parameters", &R::parameters));
    fields.push_back(required_field("passes", &R::passes));
    return fields;
  }();
  return f;
}

const std::vector<FieldDesc<kesto::LoadSurfacePackageResult>>&
jtf::RecordDecl<kesto::LoadSurfacePackageResult>::fields() {
  using R = kesto::LoadSurfacePackageResult;
  // schema defaults to kLoadSurfacePackageSchema and is written first.
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("ok", &R::ok),
      required_field("package_path", &R::package_path),
      required_field("package", &R::package),
      required_field("bridge", &R::bridge),
      required_field("warnings", &R::warnings),
      required_field("errors", &R::errors),
  };
  return f;
}
