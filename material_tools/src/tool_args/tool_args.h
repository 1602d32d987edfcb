/*
 * Plain records of each tool's arguments, the schema builders that the tool table publishes, and
 * RecordDecl specialisations. These specialisations give jtf::read_record a name and a field table
 * for each record. The dispatcher reads every record through read_record, and three records also
 * have readers named for them. The member initialisers are the values a record starts from, and
 * the CLI tests check that the published schema gives emit_files the same default.
 */
#pragma once
// Argument records of the tools, read from the JSON argument object by the
// typed record reader, and the JSON Schemas that the tool table publishes.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/record_decl.h"
#include "json_text_files/result.h"

namespace kesto {

struct ParseTemplateArgs {
  std::string template_path;
  std::optional<std::string> template_content;
  std::optional<std::string> template_label;
  // Every include_ flag starts true except include_custom_functions.
  bool include_graph = true;
  bool include_shader_ir = true;
  bool include_runtime_variant_summary = true;
  bool include_parameter_defaults = true;
  bool include_custom_functions = false;
  bool include_hlsl_exportability = true;
};

struct ExportHlslArgs {
  std::string template_path;
  std::optional<std::string> template_content;
  std::optional<std::string> template_label;
  // The published schema gives false as the default of emit_files, the same as this initialiser;
  // output_dir stays optional.
  bool emit_files = false;
  std::optional<std::string> output_dir;
};

struct ReviewTemplateArgs {
  // Reading accepts {} for this record. The review tool then fails with "missing required field:
  // template_path or template_content", so the handler checks for a path or inline content, not
  // the reader.
  std::string template_path;
  std::optional<std::string> template_content;
  std::optional<std::string> template_label;
  bool include_hlsl = false;
  bool include_recipe = false;
  std::string review_goal;
};

struct OptimizeTemplateArgs {
  std::string template_path;
  std::optional<std::string> template_content;
  std::optional<std::string> template_label;
  std::vector<std::string> goals;  // absent: default_optimize_goals()
  bool apply = false;
};

struct CreateInstanceArgs {
  std::string template_path;
  // When only template_path is given, reading fails with "missing field `instance_path`", so this
  // key must be present.
  std::string instance_path;
  std::string sub_material_name;
  // Values stay raw JSON for the handler to interpret. std::map keeps the names sorted bytewise
  // and holds each name once.
  std::map<std::string, jtf::Json> parameter_overrides;
  bool overwrite = false;
};

struct ListEditorNodesArgs {
  std::string editor_source_dir;
};

struct NormalizeSurfaceArgs {
  std::string surface_path;
  std::optional<std::string> surface_content;
  std::optional<std::string> surface_label;
  std::optional<std::string> output_path;
};

struct LoadSurfacePackageArgs {
  std::string package_path;
  std::optional<std::string> package_content;
  std::optional<std::string> package_label;
};

struct ValidateRecipeArgs {
  // Any JSON value reads into recipe, null included, and the object check comes later with "recipe
  // must be a JSON object". Only an absent key fails at reading, with "missing field `recipe`".
  jtf::Json recipe;
  std::optional<std::string> workspace_root;
};

struct BuildTemplateArgs {
  jtf::Json recipe;
  std::optional<std::string> workspace_root;
};

std::vector<std::string> default_optimize_goals();

// Schema builders: each returns a new JSON object on every call.
jtf::Json parse_template_input_schema();
jtf::Json export_hlsl_input_schema();
jtf::Json review_template_input_schema();
jtf::Json optimize_template_input_schema();
jtf::Json create_instance_input_schema();
jtf::Json list_editor_nodes_input_schema();
// This schema has no matching record, because the engine metadata runner ignores its argument
// object.
jtf::Json engine_metadata_input_schema();
jtf::Json normalize_surface_input_schema();
jtf::Json load_surface_package_input_schema();
jtf::Json recipe_input_schema();
// This is a separate builder even though BuildTemplateArgs has the same two members as
// ValidateRecipeArgs, whose row publishes recipe_input_schema.
jtf::Json build_template_input_schema();

// Readers of single records by their own names; the dispatcher reads every
// record the same way through jtf::read_record.
jtf::Result<OptimizeTemplateArgs, jtf::ReadError> optimize_template_args_from_object(
    const jtf::Json& args);
// These readers return the same jtf::ReadError as read_record; its display() text is what
// read_tool_args puts after "invalid <wire name> args: ".
jtf::Result<CreateInstanceArgs, jtf::ReadError> create_instance_args_from_object(
    const jtf::Json& args);
jtf::Result<ListEditorNodesArgs, jtf::ReadError> list_editor_nodes_args_from_object(
    const jtf::Json& args);

}  // namespace kesto

// RecordDecl specialisations (field tables) for every record above.
#define KESTO_DECLARE_RECORD(Type)                                      \
  template <>                                                           \
  struct jtf::RecordDecl<kesto::Type> {                            \
    static constexpr std::string_view name = #Type;                     \
    static const std::vector<jtf::FieldDesc<kesto::Type>>& fields(); \
  };
// Each line expands to a RecordDecl specialisation whose name is the record's own identifier, and
// fields() is only declared here. read_record<Args> in run_tool needs one of these for every Args
// used in the tool table.
KESTO_DECLARE_RECORD(ParseTemplateArgs)
KESTO_DECLARE_RECORD(ExportHlslArgs)
KESTO_DECLARE_RECORD(ReviewTemplateArgs)
KESTO_DECLARE_RECORD(OptimizeTemplateArgs)
KESTO_DECLARE_RECORD(CreateInstanceArgs)
KESTO_DECLARE_RECORD(ListEditorNodesArgs)
KESTO_DECLARE_RECORD(NormalizeSurfaceArgs)
KESTO_DECLARE_RECORD(LoadSurfacePackageArgs)
KESTO_DECLARE_RECORD(ValidateRecipeArgs)
KESTO_DECLARE_RECORD(BuildTemplateArgs)
#undef KESTO_DECLARE_RECORD
