/*
 * Holds the constant table of the eleven tool rows and the two lookups over it. Most rows
 * instantiate run_tool with their argument record, result record, handler and converter, so
 * reading, running and converting happen in one templated function per tool. The engine metadata
 * row uses a local runner that ignores its arguments instead. tool_table() hands out the rows in
 * declaration order, which is the listing order. find_tool scans the rows for an exact match on
 * either name.
 */
#include "tools/tool_table.h"

#include <array>

#include "engine_contract/engine_contract.h"
#include "hlsl_exporter/hlsl_export_tool.h"
#include "instance_creator/create_instance_tool.h"
#include "node_catalog/list_editor_nodes.h"
#include "optimizer/template_optimizer.h"
#include "recipe_builder/recipe_validation.h"
#include "recipe_builder/template_build.h"
#include "review/template_review.h"
#include "surface_compiler/normalize_surface_tool.h"
#include "surface_package/load_surface_package.h"
#include "template/parse_summary.h"
#include "tool_args/tool_args.h"
#include "tools/tool_runner.h"
#include "json_text_files/json.h"

namespace kesto {

namespace {

// The contract takes no arguments: whatever was passed is not looked at, and
// the shared record is converted where it lies.
ToolResult<jtf::Json> run_engine_metadata(std::string_view wire_name, jtf::Json&& /*args*/) {
  // There is no argument record and no handler step here: the converter receives the shared record
  // directly. The CLI tests show that an empty object and one with unknown keys give the same
  // contract.
  return converted_tool_result(wire_name, serialize_engine_metadata_result(shared_engine_metadata()));
}

// The rows are declared in listing order, so validate_recipe comes first and list_editor_nodes
// last, as the CLI tests check. The array is sized by kToolCount, so the constant and the number
// of rows change together. In each run_tool row, the requires clause checks at compile time that
// the converter accepts the handler's Output as an rvalue.
constexpr std::array<ToolDescriptor, kToolCount> kTools = {{
    {"material_validate_recipe", "material.validate_recipe",
     "Validate a constrained AI material recipe against the seed-based builder profile.", &recipe_input_schema,
     &run_tool<ValidateRecipeArgs, ValidateRecipeResult, &run_validate_recipe, &serialize_validate_recipe_result>},
    {"material_build_template", "material.build_template",
     "Build a new .mtp template from a constrained recipe using a seed template remap profile.",
     &build_template_input_schema,
     &run_tool<BuildTemplateArgs, BuildTemplateResult, &run_build_template, &serialize_build_template_result>},
    {"material_parse_template", "material.parse_template",
     "Parse a legacy .mtp into a stable analysis summary, from a file path or inline template content.",
     &parse_template_input_schema,
     &run_tool<ParseTemplateArgs, ParseTemplateResult, &parse_template, &serialize_parse_template_result>},
    {"material_normalize_surface", "material.normalize_surface",
     "Normalize a .msf authoring source into a stable .msfc material surface package.",
     &normalize_surface_input_schema,
     &run_tool<NormalizeSurfaceArgs, NormalizeSurfaceResult, &run_normalize_surface, &serialize_normalize_surface_result>},
    {"material_engine_metadata", "material.engine_metadata",
     "Return engine-facing material metadata derived from the Velmor shader generator contract.",
     &engine_metadata_input_schema,
     &run_engine_metadata},
    {"material_load_surface_package", "material.load_surface_package",
     "Load a .msfc package and map it into a bridge-side structure for engine consumption.",
     &load_surface_package_input_schema,
     &run_tool<LoadSurfacePackageArgs, LoadSurfacePackageResult, &run_load_surface_package,
               &serialize_load_surface_package_result>},
    {"material_optimize_template", "material.optimize_template",
     "Analyze a legacy .mtp and propose conservative optimization patches.", &optimize_template_input_schema,
     &run_tool<OptimizeTemplateArgs, OptimizeTemplateResult, &optimize_template, &serialize_optimize_template_result>},
    {"material_export_hlsl", "material.export_hlsl",
     "Export material-surface HLSL from a legacy .mtp without calling the engine.", &export_hlsl_input_schema,
     &run_tool<ExportHlslArgs, ExportHlslResult, &export_template_hlsl, &serialize_export_hlsl_result>},
    {"material_create_instance", "material.create_instance",
     "Create a .mil material instance from a legacy .mtp template.", &create_instance_input_schema,
     &run_tool<CreateInstanceArgs, CreateInstanceResult, &run_create_instance, &serialize_create_instance_result>},
    {"material_review_template", "material.review_template",
     "Build AI-ready review handoff context for a legacy .mtp, including heuristics and optional HLSL.",
     &review_template_input_schema,
     &run_tool<ReviewTemplateArgs, ReviewTemplateResult, &review_template, &serialize_review_template_result>},
    {"material_list_editor_nodes", "material.list_editor_nodes",
     "Scan the material editor source tree and list registered node kinds.", &list_editor_nodes_input_schema,
     &run_tool<ListEditorNodesArgs, ListEditorNodesResult, &list_editor_nodes, &serialize_list_editor_nodes_result>},
}};

}  // namespace

// The span has the static extent kToolCount and views the namespace-scope constexpr array, so the
// rows outlive every caller.
std::span<const ToolDescriptor, kToolCount> tool_table() { return kTools; }

// The scan goes linearly over the eleven rows and returns a pointer into the static table, valid
// for the whole program.
const ToolDescriptor* find_tool(std::string_view name) {
  for (const auto& tool : kTools) {
    // The comparison is byte-exact with no case folding or trimming, so "Material_export_hlsl" or
    // a trailing space finds nothing, as the CLI tests show.
    if (tool.wire_name == name || tool.mcp_name == name) return &tool;
  }
  // dispatch_tool turns this null into the "unknown material command" error.
  return nullptr;
}

}  // namespace kesto
