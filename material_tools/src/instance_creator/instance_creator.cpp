/*
 * Builds a one-sub-material ".mil" instance from a template file and writes it to disk.
 * create_instance trims and checks both paths, refuses an existing instance unless overwrite is
 * set, then reads the template. It collects the template's Sampler2Ds settings and
 * TemplateParameters and passes them, with the caller's overrides, to build_param_table. The small
 * helpers above it then resolve the render queue, sort key, bloom flag and sub-material name, and
 * the document is assembled and written. The result record is filled only after a successful
 * write, and the field table at the end names its JSON keys.
 */
#include "instance_creator/instance_creator.h"

#include <utility>

#include <fmt/core.h>

#include "common/tool_message.h"
#include "instance_creator/param_table.h"
#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"
#include "json_text_files/paths.h"
#include "json_text_files/text.h"
#include "json_text_files/typed_record.h"
#include "template/template_loader.h"

namespace kesto {
namespace {

// Fallbacks used when neither the Shader value nor the Globalsetting value yields an integer.
constexpr std::int64_t kDefaultRenderQueue = 1000;
constexpr std::int64_t kDefaultSortKey = 100;

}  // namespace

std::optional<std::int64_t> resolve_render_queue(std::optional<std::int64_t> shader_value, const jtf::Json& root) {
  if (shader_value) return shader_value;
  return jtf::json_integer_at(&root, {"Globalsetting", "RenderQueue", "Value"});
}

std::optional<std::int64_t> resolve_sort_key(std::optional<std::int64_t> shader_value, const jtf::Json& root) {
  if (shader_value) return shader_value;
  return jtf::json_integer_at(&root, {"Globalsetting", "SortKey", "Value"});
}

std::optional<bool> lookup_enable_bloom(const jtf::Json& root) {
  // Walks Globalsetting, EnableBloom and Value one member at a time; a Value that is present but
  // not a JSON boolean, such as 1 or "true", counts as absent.
  const jtf::Json* value = jtf::json_member(jtf::json_object_member(jtf::json_object_member(&root, "Globalsetting"), "EnableBloom"), "Value");
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::string resolve_sub_material_name(std::string_view sub_material_name, std::string_view instance_path,
                                      std::string_view template_path) {
  // Trimming first means a whitespace-only name falls through to the instance path's stem, just as
  // an empty one does.
  const std::string_view trimmed = jtf::trim_unicode_whitespace(sub_material_name);
  if (!trimmed.empty()) return std::string(trimmed);
  if (const auto stem = jtf::path_stem(instance_path)) return std::string(*stem);
  if (const auto stem = jtf::path_stem(template_path)) return std::string(*stem);
  return "default";
}

ToolResult<void> write_instance_file(const std::string& instance_path, const jtf::Json& document) {
  // A path without a parent skips folder creation entirely.
  const std::string parent(jtf::path_parent(instance_path).value_or(""));
  if (!parent.empty()) {
    // Folders made here are not removed if the later file write fails.
    if (auto created = jtf::create_folders(parent); !created) {
      return tool_error(
          ToolError::io(fmt::format("create instance directory '{}': {}", parent, created.error())));
    }
  }
  const std::string text = jtf::write_pretty(document);
  // The old file stays whole until the new bytes are complete beside it.
  if (auto written = jtf::write_whole_file(instance_path, {text}); !written) {
    return tool_error(ToolError::io(fmt::format("write instance '{}': {}", instance_path, written.error())));
  }
  return {};
}

// Checks run in this order: required inputs, file existence, template structure, parameter table,
// RenderState. The write comes last, so every failure returns before the disk is touched.
ToolResult<CreateInstanceResult> create_instance(std::string_view template_path_arg, std::string_view instance_path_arg,
                                                 std::string_view sub_material_name_arg, const OverrideMap& overrides,
                                                 bool overwrite) {
  // Paths are trimmed before the emptiness check, so a whitespace-only path is reported as
  // missing; the trimmed forms are what get checked, written and returned.
  const std::string template_path(jtf::trim_unicode_whitespace(template_path_arg));
  if (template_path.empty()) return tool_error(ToolError::invalid_input("missing required field: template_path"));
  const std::string instance_path(jtf::trim_unicode_whitespace(instance_path_arg));
  if (instance_path.empty()) return tool_error(ToolError::invalid_input("missing required field: instance_path"));

  // The template is checked before the instance, so a missing template reports not_found even when
  // the instance also exists and overwrite is false.
  if (!jtf::metadata_readable(template_path)) {
    return tool_error(ToolError::not_found("template not found: " + template_path));
  }
  // Refused before the template is even read, whatever stands there.
  if (!overwrite && jtf::metadata_readable(instance_path)) {
    return tool_error(ToolError::invalid_input(
        fmt::format("instance already exists: {}; set overwrite=true to replace it", instance_path)));
  }

  auto root = read_template_file(template_path);
  if (!root) return tool_error(std::move(root).error());
  if (!root->is_object()) return tool_error(ToolError::invalid_input(".mtp root is not an object"));
  // RenderState is checked only after the parameter table, so an invalid override is reported
  // ahead of a missing RenderState.
  const jtf::Json* shader = jtf::json_object_member(&*root, "Shader");
  if (shader == nullptr) return tool_error(ToolError::invalid_input(".mtp Shader payload is missing"));
  const jtf::Json* surface = jtf::json_object_member(shader, "MaterialSurface");
  if (surface == nullptr) {
    return tool_error(ToolError::invalid_input(".mtp Shader.MaterialSurface payload is missing"));
  }

  // Samplers are collected first because each exported parameter picks up its settings from this
  // map by its internal Name.
  const TemplateSamplerMap samplers = collect_template_samplers(*surface);
  std::vector<ExportedParameter> parameters;
  // Elements without a string Name or Type yield no parameter and are dropped without a warning.
  for (const auto& element : jtf::json_array_elements(jtf::json_member(&*root, "TemplateParameters"))) {
    if (auto parameter = exported_parameter_from_entry(element, samplers)) parameters.push_back(std::move(*parameter));
  }

  CreateInstanceResult result;
  AppliedOverrides applied;
  // On success the table has one entry per parameter of supported type, and applied holds every
  // override key that matched a parameter.
  auto table = build_param_table(parameters, overrides, applied, result.warnings);
  if (!table) return tool_error(std::move(table).error());
  // Overrides is a std::map, so unknown-override warnings come in key order, after any
  // unsupported-type warnings from the table build.
  for (const auto& [key, value] : overrides) {
    if (applied.contains(key)) continue;
    result.warnings.push_back(
        {"instance.unknown_override",
         fmt::format("Parameter override {} did not match any exported template parameter and was ignored.", key)});
  }

  const jtf::Json* render_state = jtf::json_object_member(surface, "RenderState");
  if (render_state == nullptr) {
    return tool_error(ToolError::invalid_input(".mtp Shader.MaterialSurface.RenderState payload is missing"));
  }
  // Example: with no Shader.RenderQueue and a Globalsetting.RenderQueue.Value of 2450 the result
  // is 2450, and with neither present it is 1000; the sort key follows the same path with 100.
  const std::int64_t render_queue =
      resolve_render_queue(jtf::json_integer_at(shader, {"RenderQueue"}), *root).value_or(kDefaultRenderQueue);
  const std::int64_t sort_key =
      resolve_sort_key(jtf::json_integer_at(shader, {"SortKey"}), *root).value_or(kDefaultSortKey);
  const std::optional<bool> support_bloom = lookup_enable_bloom(*root);
  // The raw name argument is passed because resolve_sub_material_name trims it itself; the paths
  // are already trimmed.
  std::string sub_material_name = resolve_sub_material_name(sub_material_name_arg, instance_path, template_path);

  jtf::Json sub_material = jtf::Json::object();
  sub_material["SubMaterialName"] = sub_material_name;
  sub_material["Template"] = template_path;
  sub_material["RenderQueue"] = render_queue;
  sub_material["SortKey"] = sort_key;
  // The template's RenderState is copied whole, without inspection.
  sub_material["RenderState"] = *render_state;
  // Unlike the result record, which holds null, the document leaves SupportBloom out entirely when
  // the template says nothing.
  if (support_bloom) sub_material["SupportBloom"] = *support_bloom;
  sub_material["Paramtable"] = jtf::Json::array();
  for (auto& entry : *table) sub_material["Paramtable"].push_back(std::move(entry));
  jtf::Json document = jtf::Json::object();
  // MaterialName is the trimmed instance path, and SubMaterial is always a one-element array.
  document["MaterialName"] = instance_path;
  document["SubMaterial"] = jtf::Json::array({std::move(sub_material)});

  if (auto written = write_instance_file(instance_path, document); !written) {
    return tool_error(std::move(written).error());
  }

  result.template_path = template_path;
  result.instance_path = instance_path;
  result.sub_material_name = std::move(sub_material_name);
  result.overwrite_requested = overwrite;
  result.support_bloom = support_bloom;
  // Counts every parsed template parameter, including those skipped for an unsupported type, so it
  // can exceed the Paramtable length.
  result.parameter_count = parameters.size();
  // The std::set yields each applied key once, in byte order.
  result.overridden_parameters.assign(applied.begin(), applied.end());
  // Moved last, after the write, so the returned instance is the document as written.
  result.instance = std::move(document);
  return result;
}

jtf::Result<jtf::Json, std::string> serialize_create_instance_result(CreateInstanceResult&& result) {
  return jtf::to_json_value(std::move(result));
}

}  // namespace kesto

// Declares the JSON key for each result member in member order; the vector is built once, on first
// use.
const std::vector<jtf::FieldDesc<kesto::CreateInstanceResult>>& jtf::RecordDecl<kesto::CreateInstanceResult>::fields() {
  using R = kesto::CreateInstanceResult;
  // `support_bloom` is written as null when the template does not say.
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("ok", &R::ok),
      required_field("template_path", &R::template_path),
      required_field("instance_path", &R::instance_path),
      required_field("sub_material_name", &R::sub_material_name),
      required_field("overwrite_requested", &R::overwrite_requested),
      required_field("support_bloom", &R::support_bloom),
      required_field("parameter_count", &R::parameter_count),
      required_field("overridden_parameters", &R::overridden_parameters),
      required_field("instance", &R::instance),
      required_field("warnings", &R::warnings),
      required_field("errors", &R::errors),
  };
  return f;
}
