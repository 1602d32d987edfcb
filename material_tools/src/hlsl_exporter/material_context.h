#pragma once
// Everything the HLSL generator needs from one template, gathered once, and
// the per-pass analysis of which symbols the stage statements use.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hlsl_exporter/ast_payload.h"
#include "json_text_files/json_fwd.h"

namespace kesto {

struct HlslParameterBinding {
  std::string name;
  std::string hlsl_type;
  bool is_sampler2d = false;
};

struct HlslFunctionParam {
  std::string name;
  std::string hlsl_type;
};

struct HlslCustomFunction {
  std::string name;
  std::vector<HlslFunctionParam> params;
  std::string body;
};

struct HlslMaterialContext {
  std::string template_name;
  std::string display_path;
  std::string shading_model;
  std::string material_effect;
  std::vector<std::string> material_usage;
  std::vector<std::string> supported_render_pass;
  std::vector<std::string> vs_msp_elements;
  std::vector<std::string> ps_msp_elements;
  std::vector<AstNameEntry> name_table;
  std::vector<AstValueEntry> value_table;
  std::vector<AstRenderPass> render_passes;
  AstNodeStorage node_lists;  // the statements' children
  std::vector<HlslParameterBinding> parameters;  // ascending byte order of name
  std::unordered_map<std::string, std::string> variable_types;  // lookup only
  // The names of `parameters`, for lookups during stage analysis.
  std::unordered_set<std::string> parameter_names;
};

using SortedSet = std::set<std::string>;

struct StageAnalysis {
  std::vector<HlslCustomFunction> custom_functions;  // ascending byte order of name
  SortedSet msp_builtins;
  SortedSet locals;
  SortedSet unassigned_variables;
  SortedSet smp_builtins;
};

struct RenderPassAnalysis {
  StageAnalysis vs;
  StageAnalysis ps;
  SortedSet smp_builtins;
};

// Trimmed of Unicode white space; exactly "float1" becomes "float".
std::string normalize_hlsl_type(std::string_view type_text);

struct MemberSplit {
  std::string_view base;
  std::string_view suffix;  // empty when the name has no "." or "["; else starts with it
};
// Splits at the first "." or "[", whichever comes first.
MemberSplit split_member_suffix(std::string_view name);

// Takes over the AST's lists; cannot fail.
HlslMaterialContext build_hlsl_material_context(const jtf::Json& template_root,
                                                const jtf::Json& material_surface,
                                                std::string template_name, std::string display_path,
                                                AstRoot ast);

StageAnalysis analyze_stage_statements(const HlslMaterialContext& context, std::span<const AstNode> statements);
// A pass's analysis from those of its two stages.
RenderPassAnalysis combine_stage_analyses(StageAnalysis vs, StageAnalysis ps);

}  // namespace kesto
