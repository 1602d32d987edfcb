/*
 * Builds the JSON Schemas the tools publish for their arguments, and the field tables
 * json_text_files uses to read those arguments into records. The schema builders combine a few
 * small helpers (typed property, described, defaulted, object with no extra keys, anyOf
 * path-or-content, required list). The field tables under namespace jtf give each record's keys
 * with a defaulted, optional or required rule, and with_template_input puts the shared template
 * triple in front. Default values are written in both places, for example include_graph true or
 * overwrite false, so changing one without the other makes the published schema and the reader
 * disagree.
 */
#include "tool_args/tool_args.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace kesto {

namespace {

using jtf::Json;

// Every schema here is assembled from these few shapes; the published texts
// live in the builders below so that each schema reads like its listing.
Json typed(std::string_view type) {
  // Example: typed("string") gives {"type": "string"}.
  Json property = Json::object();
  property["type"] = type;
  return property;
}

Json described(std::string_view type, std::string_view description) {
  Json property = typed(type);
  property["description"] = description;
  return property;
}

// Example: with_default("boolean", true) gives {"type": "boolean", "default": true}.
Json with_default(std::string_view type, Json default_value) {
  Json property = typed(type);
  property["default"] = std::move(default_value);
  return property;
}

Json string_list(const std::vector<std::string>& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

// Gives {"required": [field]}, one alternative of an anyOf.
Json requires_one(std::string_view field) {
  Json alternative = Json::object();
  alternative["required"] = string_list({std::string(field)});
  return alternative;
}

// The document tools accept a path or inline content; the schema says "one of the two".
Json any_of_path_or_content(std::string_view path_field, std::string_view content_field) {
  Json alternatives = Json::array();
  alternatives.push_back(requires_one(path_field));
  alternatives.push_back(requires_one(content_field));
  return alternatives;
}

Json object_schema(Json properties) {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  // Unknown argument keys fail schema validation.
  schema["additionalProperties"] = false;
  return schema;
}

Json path_or_content_schema(Json properties, std::string_view path_field, std::string_view content_field) {
  Json schema = object_schema(std::move(properties));
  schema["anyOf"] = any_of_path_or_content(path_field, content_field);
  return schema;
}

Json required_schema(Json properties, const std::vector<std::string>& required) {
  Json schema = object_schema(std::move(properties));
  schema["required"] = string_list(required);
  return schema;
}

Json template_input_properties() {
  Json properties = Json::object();
  properties["template_path"] = described("string", "Absolute or workspace-relative path to the .mtp file");
  properties["template_content"] =
      described("string", "Inline .mtp file content when no real filesystem path is available");
  properties["template_label"] = described("string", "Display-only label used for inline template content");
  return properties;
}

}  // namespace

// Used as the enum of goal items, as the schema default and as the record default, so all three
// stay the same list.
std::vector<std::string> default_optimize_goals() {
  return {"trim_unused_pass_inputs", "reduce_variant_count", "remove_dead_parameters"};
}

Json parse_template_input_schema() {
  Json properties = template_input_properties();
  properties["include_graph"] = with_default("boolean", true);
  properties["include_shader_ir"] = with_default("boolean", true);
  properties["include_runtime_variant_summary"] = with_default("boolean", true);
  properties["include_parameter_defaults"] = with_default("boolean", true);
  // The only include_ flag defaulting to false, matching its entry in the ParseTemplateArgs table.
  properties["include_custom_functions"] = with_default("boolean", false);
  properties["include_hlsl_exportability"] = with_default("boolean", true);
  return path_or_content_schema(std::move(properties), "template_path", "template_content");
}

Json export_hlsl_input_schema() {
  Json properties = template_input_properties();
  properties["emit_files"] = with_default("boolean", false);
  properties["output_dir"] =
      described("string", "Optional output directory for generated .hlsl files when emit_files=true");
  return path_or_content_schema(std::move(properties), "template_path", "template_content");
}

Json review_template_input_schema() {
  Json properties = template_input_properties();
  properties["include_hlsl"] = with_default("boolean", false);
  properties["include_recipe"] = with_default("boolean", false);
  properties["review_goal"] = with_default("string", "");
  return path_or_content_schema(std::move(properties), "template_path", "template_content");
}

Json optimize_template_input_schema() {
  Json properties = template_input_properties();
  Json goal_item = typed("string");
  goal_item["enum"] = string_list(default_optimize_goals());
  // The default selects every allowed goal, in the order default_optimize_goals returns them.
  Json goals = with_default("array", string_list(default_optimize_goals()));
  goals["items"] = std::move(goal_item);
  properties["goals"] = std::move(goals);
  // No helper combines a description with a default, so the default is added by hand.
  Json apply = described("boolean", "Apply safe fixes in place when a real template_path is available");
  apply["default"] = false;
  properties["apply"] = std::move(apply);
  return path_or_content_schema(std::move(properties), "template_path", "template_content");
}

// Unlike the other template tools this takes no inline content: template_path and instance_path
// are both required, matching required_field in the CreateInstanceArgs table.
Json create_instance_input_schema() {
  Json properties = Json::object();
  properties["template_path"] = described("string", "Absolute or workspace-relative path to the .mtp file");
  properties["instance_path"] = described("string", "Where to write the generated .mil file");
  properties["sub_material_name"] = with_default("string", "");
  // Defaults to an empty object; the record reads it as a map from key to JSON value.
  properties["parameter_overrides"] = with_default("object", Json::object());
  properties["overwrite"] = with_default("boolean", false);
  return required_schema(std::move(properties), {"template_path", "instance_path"});
}

Json list_editor_nodes_input_schema() {
  Json properties = Json::object();
  properties["editor_source_dir"] =
      described("string", "Material editor source directory containing RegisterExpression declarations");
  return required_schema(std::move(properties), {"editor_source_dir"});
}

// Empty properties together with additionalProperties false, so only an empty argument object
// validates.
Json engine_metadata_input_schema() { return object_schema(Json::object()); }

Json normalize_surface_input_schema() {
  Json properties = Json::object();
  properties["surface_path"] = described("string", "Absolute or workspace-relative path to the .msf file");
  properties["surface_content"] =
      described("string", "Inline .msf file content when no real filesystem path is available");
  properties["surface_label"] = described("string", "Display-only label used for inline surface content");
  properties["output_path"] = described("string", "Optional path to write the normalized .msfc JSON package");
  return path_or_content_schema(std::move(properties), "surface_path", "surface_content");
}

Json load_surface_package_input_schema() {
  Json properties = Json::object();
  properties["package_path"] = described("string", "Absolute or workspace-relative path to the .msfc file");
  properties["package_content"] =
      described("string", "Inline .msfc JSON content when no real filesystem path is available");
  properties["package_label"] = described("string", "Display-only label used for inline package content");
  return path_or_content_schema(std::move(properties), "package_path", "package_content");
}

// Used by both recipe tools; only `recipe` is required.
Json recipe_input_schema() {
  Json properties = Json::object();
  properties["recipe"] = described("object", "Recipe object following qv.material.recipe/v1alpha1");
  properties["workspace_root"] = described("string", "Optional base path used to resolve relative recipe paths");
  return required_schema(std::move(properties), {"recipe"});
}

// Both recipe tools take the same arguments, so they publish one schema.
Json build_template_input_schema() { return recipe_input_schema(); }

// read_record applies the field table for OptimizeTemplateArgs defined below.
jtf::Result<OptimizeTemplateArgs, jtf::ReadError> optimize_template_args_from_object(const Json& args) {
  return jtf::read_record<OptimizeTemplateArgs>(args);
}

jtf::Result<CreateInstanceArgs, jtf::ReadError> create_instance_args_from_object(const Json& args) {
  return jtf::read_record<CreateInstanceArgs>(args);
}

jtf::Result<ListEditorNodesArgs, jtf::ReadError> list_editor_nodes_args_from_object(const Json& args) {
  return jtf::read_record<ListEditorNodesArgs>(args);
}

}  // namespace kesto

// ---- field tables ----------------------------------------------------------------
// Declared order is the positional order of each record; the object form
// visits keys in byte order regardless.

namespace jtf {

namespace {

// The template input triple opens three records with identical rules: a path
// that refuses null, and content and label that take null as absent.
template <class R>
std::vector<FieldDesc<R>> with_template_input(std::vector<FieldDesc<R>> rest) {
  // template_path defaults to "" when absent, which resolve_template_input treats as no path.
  std::vector<FieldDesc<R>> fields = {
      defaulted_field("template_path", &R::template_path, std::string()),
      optional_field("template_content", &R::template_content),
      optional_field("template_label", &R::template_label),
  };
  // Shared fields come first and the rest follow, which fixes the positional order.
  fields.insert(fields.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return fields;
}

}  // namespace

const std::vector<FieldDesc<kesto::ParseTemplateArgs>>& RecordDecl<kesto::ParseTemplateArgs>::fields() {
  using R = kesto::ParseTemplateArgs;
  // A function-local static, built once on the first call; every call returns the same table.
  static const std::vector<FieldDesc<R>> table = with_template_input<R>({
      defaulted_field("include_graph", &R::include_graph, true),
      defaulted_field("include_shader_ir", &R::include_shader_ir, true),
      defaulted_field("include_runtime_variant_summary", &R::include_runtime_variant_summary, true),
      defaulted_field("include_parameter_defaults", &R::include_parameter_defaults, true),
      defaulted_field("include_custom_functions", &R::include_custom_functions, false),
      defaulted_field("include_hlsl_exportability", &R::include_hlsl_exportability, true),
  });
  return table;
}

const std::vector<FieldDesc<kesto::ExportHlslArgs>>& RecordDecl<kesto::ExportHlslArgs>::fields() {
  using R = kesto::ExportHlslArgs;
  static const std::vector<FieldDesc<R>> table = with_template_input<R>({
      defaulted_field("emit_files", &R::emit_files, false),
      optional_field("output_dir", &R::output_dir),
  });
  return table;
}

const std::vector<FieldDesc<kesto::ReviewTemplateArgs>>& RecordDecl<kesto::ReviewTemplateArgs>::fields() {
  using R = kesto::ReviewTemplateArgs;
  static const std::vector<FieldDesc<R>> table = with_template_input<R>({
      defaulted_field("include_hlsl", &R::include_hlsl, false),
      defaulted_field("include_recipe", &R::include_recipe, false),
      defaulted_field("review_goal", &R::review_goal, std::string()),
  });
  return table;
}

const std::vector<FieldDesc<kesto::OptimizeTemplateArgs>>& RecordDecl<kesto::OptimizeTemplateArgs>::fields() {
  using R = kesto::OptimizeTemplateArgs;
  static const std::vector<FieldDesc<R>> table = with_template_input<R>({
      defaulted_field("goals", &R::goals, kesto::default_optimize_goals()),
      defaulted_field("apply", &R::apply, false),
  });
  return table;
}

const std::vector<FieldDesc<kesto::CreateInstanceArgs>>& RecordDecl<kesto::CreateInstanceArgs>::fields() {
  using R = kesto::CreateInstanceArgs;
  // Built without with_template_input: both paths are required and there is no content or label
  // field.
  static const std::vector<FieldDesc<R>> table = {
      required_field("template_path", &R::template_path),
      required_field("instance_path", &R::instance_path),
      defaulted_field("sub_material_name", &R::sub_material_name, std::string()),
      defaulted_field("parameter_overrides", &R::parameter_overrides, std::map<std::string, Json>()),
      defaulted_field("overwrite", &R::overwrite, false),
  };
  return table;
}

const std::vector<FieldDesc<kesto::ListEditorNodesArgs>>& RecordDecl<kesto::ListEditorNodesArgs>::fields() {
  using R = kesto::ListEditorNodesArgs;
  static const std::vector<FieldDesc<R>> table = {
      required_field("editor_source_dir", &R::editor_source_dir),
  };
  return table;
}

const std::vector<FieldDesc<kesto::NormalizeSurfaceArgs>>& RecordDecl<kesto::NormalizeSurfaceArgs>::fields() {
  using R = kesto::NormalizeSurfaceArgs;
  // Follows the same rules as the template triple, written out by hand, plus an optional
  // output_path.
  static const std::vector<FieldDesc<R>> table = {
      defaulted_field("surface_path", &R::surface_path, std::string()),
      optional_field("surface_content", &R::surface_content),
      optional_field("surface_label", &R::surface_label),
      optional_field("output_path", &R::output_path),
  };
  return table;
}

const std::vector<FieldDesc<kesto::LoadSurfacePackageArgs>>& RecordDecl<kesto::LoadSurfacePackageArgs>::fields() {
  using R = kesto::LoadSurfacePackageArgs;
  static const std::vector<FieldDesc<R>> table = {
      defaulted_field("package_path", &R::package_path, std::string()),
      optional_field("package_content", &R::package_content),
      optional_field("package_label", &R::package_label),
  };
  return table;
}

const std::vector<FieldDesc<kesto::ValidateRecipeArgs>>& RecordDecl<kesto::ValidateRecipeArgs>::fields() {
  using R = kesto::ValidateRecipeArgs;
  static const std::vector<FieldDesc<R>> table = {
      required_field("recipe", &R::recipe),
      optional_field("workspace_root", &R::workspace_root),
  };
  return table;
}

const std::vector<FieldDesc<kesto::BuildTemplateArgs>>& RecordDecl<kesto::BuildTemplateArgs>::fields() {
  using R = kesto::BuildTemplateArgs;
  // Identical to the ValidateRecipeArgs table, matching the single schema both recipe tools
  // publish.
  static const std::vector<FieldDesc<R>> table = {
      required_field("recipe", &R::recipe),
      optional_field("workspace_root", &R::workspace_root),
  };
  return table;
}

}  // namespace jtf
