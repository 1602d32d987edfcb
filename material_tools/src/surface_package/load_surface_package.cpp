#include "surface_package/load_surface_package.h"

#include <filesystem>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/parameter_type.h"
#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/text.h"
#include "surface_package/package_diagnostics.h"

namespace kesto {
namespace {

constexpr std::string_view kDefaultInlineLabel = "attached.msfc";
constexpr std::string_view kDefaultGroup = "Default";

jtf::Json optional_range_json(const std::optional<std::array<double, 2>>& range) {
  if (!range) return nullptr;
  return jtf::Json::array({(*range)[0], (*range)[1]});
}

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
  const BridgeGroupLookup groups = bridge_group_lookup(package.group_infos);
  for (const auto& spec : package.parameter_table) {
    if (spec.instance_visible) bridge.parameters.push_back(bridge_parameter_from_spec(spec, groups));
  }
  bridge.passes = bridge_passes_from_package(package.passes);
  return bridge;
}

ToolResult<LoadSurfacePackageResult> run_load_surface_package(const LoadSurfacePackageArgs& args) {
  const std::string path(jtf::trim_unicode_whitespace(args.package_path));
  const std::string_view content =
      args.package_content ? jtf::trim_unicode_whitespace(*args.package_content) : std::string_view{};

  LoadSurfacePackageResult result;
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
    return tool_error(ToolError::invalid_input("missing required field: package_path or package_content"));
  }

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
  result.ok = result.errors.empty();
  result.bridge = surface_bridge_from_package(result.package);
  return result;
}

jtf::Json serialize_bridge_parameter(const BridgeParameter& parameter) {
  jtf::Json out = jtf::Json::object();
  out["name"] = parameter.name;
  out["ui_label"] = parameter.ui_label;
  out["type"] = parameter.type;
  out["default"] = parameter.default_value;
  out["instance_visible"] = parameter.instance_visible;
  out["range"] = optional_range_json(parameter.range);
  out["group"] = parameter.group;
  out["comment"] = parameter.comment ? jtf::Json(*parameter.comment) : jtf::Json(nullptr);
  return out;
}

jtf::Json serialize_bridge_pass(const BridgePass& pass) {
  jtf::Json out = jtf::Json::object();
  out["render_pass"] = pass.render_pass;
  out["requires_vs"] = pass.requires_vs;
  out["requires_ps"] = pass.requires_ps;
  out["vs_surface_code"] = pass.vs_surface_code;
  out["ps_surface_code"] = pass.ps_surface_code;
  out["vs_runtime_code"] = pass.vs_runtime_code;
  out["ps_runtime_code"] = pass.ps_runtime_code;
  return out;
}

jtf::Json serialize_surface_bridge(const SurfaceBridge& bridge) {
  jtf::Json out = jtf::Json::object();
  out["template_name"] = bridge.template_name;
  out["shading_model"] = bridge.shading_model;
  out["material_effect_type"] = bridge.material_effect_type;
  out["material_usage"] = bridge.material_usage;
  out["supported_render_pass"] = bridge.supported_render_pass;
  out["render_queue"] = bridge.render_queue;
  out["sort_key"] = bridge.sort_key;
  out["support_bloom"] = bridge.support_bloom;
  jtf::Json render_state = jtf::Json::object();
  for (const auto& [name, setting] : bridge.render_state) render_state[name] = setting;
  out["render_state"] = std::move(render_state);
  jtf::Json parameters = jtf::Json::array();
  for (const auto& parameter : bridge.parameters) parameters.push_back(serialize_bridge_parameter(parameter));
  out["parameters"] = std::move(parameters);
  jtf::Json passes = jtf::Json::array();
  for (const auto& pass : bridge.passes) passes.push_back(serialize_bridge_pass(pass));
  out["passes"] = std::move(passes);
  return out;
}

jtf::Result<jtf::Json, std::string> serialize_load_surface_package_result(const LoadSurfacePackageResult& result) {
  jtf::Json out = jtf::Json::object();
  out["schema"] = result.schema;
  out["ok"] = result.ok;
  out["package_path"] = result.package_path;
  out["package"] = serialize_material_surface_package(result.package);
  out["bridge"] = serialize_surface_bridge(result.bridge);
  out["warnings"] = serialize_tool_messages(result.warnings);
  out["errors"] = serialize_tool_messages(result.errors);
  return out;
}

}  // namespace kesto
