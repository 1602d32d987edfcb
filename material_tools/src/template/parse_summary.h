/*
 * Declares the record tree that parse_template and parse_loaded_template fill for one template,
 * and the function that turns a finished ParseTemplateResult into JSON. TemplateSummary nests six
 * parts: identity, authoring data taken from the Main node, parameters, shader IR facts, runtime
 * variant axes and export capabilities. ParseTemplateResult wraps that summary with a schema
 * string, an ok flag, warnings and errors. The JTF_DECLARE_RECORD lines at the end declare each
 * struct as a json_text_files record.
 */
#pragma once
// `material_parse_template`: the analysis summary of one legacy ".mtp" template.

#include <cstdint>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "json_text_files/record_decl.h"
#include "template/hlsl_export_route.h"
#include "template/parameter_summary.h"
#include "template/template_loader.h"
#include "tool_args/tool_args.h"

namespace kesto {

struct TemplateIdentity {
  std::string template_path;
  std::string template_name;
  std::string source_kind;
  bool has_graph_payload = false;
  bool has_shader_payload = false;
};

struct MainNodeInfo {
  bool exists = false;
  std::string name;
  std::string node_kind;
};

// Slots connected into the Main node per render-pass family, in byte order.
struct MainConnections {
  std::vector<std::string> Forward;
  std::vector<std::string> Bloom;
  std::vector<std::string> Mask;
};

// main_connections holds slot lists per family, while supported_render_pass lists families as
// strings; the two are separate fields and are filled independently.
struct AuthoringSummary {
  MainNodeInfo main_node;
  std::string shading_model;
  std::string material_effect;
  std::int64_t render_queue = 0;
  std::int64_t sort_key = 0;
  std::vector<std::string> material_settings;
  std::vector<std::string> material_usage;
  std::vector<std::string> supported_render_pass;
  MainConnections main_connections;
};

struct StagePresence {
  bool vs = false;
  bool ps = false;
};

struct PassShaderPresence {
  StagePresence Forward;
  StagePresence Bloom;
  StagePresence Mask;
};

struct CustomFunctionLists {
  std::vector<std::string> vs;
  std::vector<std::string> ps;
};

struct ShaderIrSummary {
  // Starts as an empty JSON object rather than null, so a summary whose shader IR is never filled
  // still carries an object under this key.
  jtf::Json render_state = jtf::Json::object();
  std::vector<std::string> vs_msp_elements;
  std::vector<std::string> ps_msp_elements;
  // Both counts are unsigned and start at zero.
  std::uint64_t used_stage_count = 0;
  std::uint64_t used_float_constants_count = 0;
  CustomFunctionLists custom_functions;
  PassShaderPresence material_surface_shader_presence;
};

struct VariantAxis {
  std::vector<std::string> material_usage;
  std::vector<std::string> render_pass;
  std::string material_effect;
  bool special_effect_axis = false;
};

struct RuntimeSummary {
  VariantAxis variant_axes;
  std::vector<std::string> runtime_special_effect_candidates;
};

struct TemplateCapabilities {
  bool can_export_hlsl = false;
  bool can_export_msf = false;
  bool can_create_instance = false;
  bool can_optimize = false;
  HlslExportRoute hlsl_export_route;
};

struct TemplateSummary {
  TemplateIdentity identity;
  AuthoringSummary authoring;
  ParametersSummary parameters;
  ShaderIrSummary shader_ir;
  RuntimeSummary runtime;
  TemplateCapabilities capabilities;
};

struct ParseTemplateResult {
  std::string schema;
  // Defaults to false, so a result counts as failed until the producer sets it.
  bool ok = false;
  TemplateSummary template_summary;  // written under the key "template"
  std::vector<ToolMessage> warnings;
  std::vector<ToolMessage> errors;
};

// Here the template comes from the template input fields of args (template_path, template_content,
// template_label, as read by the field table in tool_args.cpp).
ToolResult<ParseTemplateResult> parse_template(const ParseTemplateArgs& args);
// The summary of a template that the caller has loaded already; the template
// input fields of `args` are not looked at.
ToolResult<ParseTemplateResult> parse_loaded_template(const LoadedTemplate& loaded, const ParseTemplateArgs& args);

// Fails with a plain string message instead of a ToolError.
jtf::Result<jtf::Json, std::string> serialize_parse_template_result(const ParseTemplateResult& result);

}  // namespace kesto

// The record declarations sit outside namespace kesto and name it explicitly.
JTF_DECLARE_RECORD(kesto, TemplateIdentity);
JTF_DECLARE_RECORD(kesto, MainNodeInfo);
JTF_DECLARE_RECORD(kesto, MainConnections);
JTF_DECLARE_RECORD(kesto, AuthoringSummary);
JTF_DECLARE_RECORD(kesto, StagePresence);
JTF_DECLARE_RECORD(kesto, PassShaderPresence);
JTF_DECLARE_RECORD(kesto, CustomFunctionLists);
JTF_DECLARE_RECORD(kesto, ShaderIrSummary);
JTF_DECLARE_RECORD(kesto, VariantAxis);
JTF_DECLARE_RECORD(kesto, RuntimeSummary);
JTF_DECLARE_RECORD(kesto, TemplateCapabilities);
JTF_DECLARE_RECORD(kesto, TemplateSummary);
JTF_DECLARE_RECORD(kesto, ParseTemplateResult);
