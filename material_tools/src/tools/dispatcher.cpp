#include "tools/dispatcher.h"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine_contract/engine_contract.h"
#include "hlsl_exporter/hlsl_export_tool.h"
#include "json_core/typed_record.h"
#include "template/parse_summary.h"
#include "tools/tool_args.h"
#include "tools/tool_table.h"

namespace kesto {

namespace {

using jsoncore::Json;
using Conversion = jsoncore::Result<Json, std::string>;

template <class Args>
ToolResult<Args> read_args(std::string_view wire_name, const Json& args) {
  auto record = jsoncore::read_record<Args>(args);
  if (!record) {
    return tool_error(ToolError::invalid_input(fmt::format("invalid {} args: {}", wire_name, record.error().display())));
  }
  return std::move(record).value();
}

ToolResult<Json> converted(std::string_view wire_name, Conversion conversion) {
  if (!conversion) {
    return tool_error(ToolError::invalid_input(fmt::format("serialize {} result: {}", wire_name, conversion.error())));
  }
  return std::move(conversion).value();
}

// One tool end to end: the record lives only inside this call, the result
// record only until it has been converted.
template <class Args, class Output, ToolResult<Output> (*Handler)(const Args&), Conversion (*Serialize)(const Output&)>
ToolResult<Json> run_tool(std::string_view wire_name, const Json& args) {
  auto record = read_args<Args>(wire_name, args);
  if (!record) return tool_error(std::move(record).error());
  auto output = Handler(*record);
  if (!output) return tool_error(std::move(output).error());
  return converted(wire_name, Serialize(*output));
}

// A tool whose handler is not part of this build still reads its arguments, so
// that its argument errors are already the final ones.
template <class Args>
ToolResult<Json> not_available_yet(std::string_view wire_name, const Json& args) {
  auto record = read_args<Args>(wire_name, args);
  if (!record) return tool_error(std::move(record).error());
  return tool_error(ToolError::invalid_input(fmt::format("{} is not available yet in this build", wire_name)));
}

// The contract takes no arguments: whatever was passed is not looked at, and
// the shared record is converted where it lies.
ToolResult<Json> run_engine_metadata(std::string_view wire_name, const Json& /*args*/) {
  return converted(wire_name, serialize_engine_metadata_result(shared_engine_metadata()));
}

using ToolRunner = ToolResult<Json> (*)(std::string_view wire_name, const Json& args);

struct ToolRoute {
  std::string_view wire_name;
  ToolRunner run;
};

constexpr std::array<ToolRoute, kToolCount> kRoutes = {{
    {"material_validate_recipe", &not_available_yet<ValidateRecipeArgs>},
    {"material_build_template", &not_available_yet<BuildTemplateArgs>},
    {"material_parse_template",
     &run_tool<ParseTemplateArgs, ParseTemplateResult, &parse_template, &serialize_parse_template_result>},
    {"material_normalize_surface", &not_available_yet<NormalizeSurfaceArgs>},
    {"material_engine_metadata", &run_engine_metadata},
    {"material_load_surface_package", &not_available_yet<LoadSurfacePackageArgs>},
    {"material_optimize_template", &not_available_yet<OptimizeTemplateArgs>},
    {"material_export_hlsl",
     &run_tool<ExportHlslArgs, ExportHlslResult, &export_template_hlsl, &serialize_export_hlsl_result>},
    {"material_create_instance", &not_available_yet<CreateInstanceArgs>},
    {"material_review_template", &not_available_yet<ReviewTemplateArgs>},
    {"material_list_editor_nodes", &not_available_yet<ListEditorNodesArgs>},
}};

const ToolRoute* find_route(std::string_view wire_name) {
  for (const auto& route : kRoutes) {
    if (route.wire_name == wire_name) return &route;
  }
  return nullptr;
}

}  // namespace

ToolResult<Json> dispatch_tool(std::string_view name, Json args) {
  const ToolSpec* tool = find_tool(name);
  const ToolRoute* route = tool ? find_route(tool->wire_name) : nullptr;
  if (!route) return tool_error(ToolError::unknown_command(fmt::format("unknown material command: {}", name)));
  return route->run(tool->wire_name, args);
}

}  // namespace kesto
