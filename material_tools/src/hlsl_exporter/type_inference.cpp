/*
 * Infers the HLSL type of an AST expression recursively. Comparisons and logic operators give
 * bool, values and variables take their table entry's type, and calls follow a fixed list of names
 * or else their first argument. Any other operator takes its widest operand by hlsl_type_rank.
 * float4 is the fallback wherever children, an index or a table entry are missing.
 * custom_function_params uses this inference to type a custom function's parameters from a call's
 * arguments.
 */
#include "hlsl_exporter/type_inference.h"

#include <algorithm>

namespace kesto {

namespace {

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> options) {
  return std::find(options.begin(), options.end(), text) != options.end();
}

std::string first_child_type(const HlslMaterialContext& context, const AstNode& node) {
  if (!node.children || node.children->empty()) return "float4";
  return infer_expression_type(context, node.children->front());
}

std::string call_type(const HlslMaterialContext& context, const AstNode& node) {
  const std::string_view name = node.name ? std::string_view(*node.name) : std::string_view();
  // A missing name becomes an empty view, which matches none of these lists and falls through to
  // the first argument.
  if (is_one_of(name, {"dot", "length", "distance"})) return "float";
  if (is_one_of(name, {"float", "float1", "float2", "float3", "float4", "float3x3", "float4x4"})) {
    return normalize_hlsl_type(name);
  }
  if (name == "tex2D" || name.starts_with("CustomFuc")) return "float4";
  // Intrinsics such as mul or lerp, and custom functions, follow their first argument.
  return first_child_type(context, node);
}

// The widest operand decides; among equally wide operands the last one does.
std::string operand_type(const HlslMaterialContext& context, const AstNode& node) {
  if (!node.children || node.children->empty()) return "float4";
  std::string widest;
  int widest_rank = -1;
  for (const auto& child : *node.children) {
    std::string type = infer_expression_type(context, child);
    const int rank = hlsl_type_rank(type);
    // Using >= lets a later operand of equal rank win. For example, float3 and float4 give float4,
    // and float3x3 (rank 5) and float4 (rank 4) give float3x3.
    if (rank >= widest_rank) {
      widest_rank = rank;
      widest = std::move(type);
    }
  }
  return widest;
}

}  // namespace

// Any other text, including float4, int and sampler2D, ranks 4.
int hlsl_type_rank(std::string_view type_text) {
  const std::string type = normalize_hlsl_type(type_text);
  if (type == "bool") return 0;
  if (type == "float") return 1;
  if (type == "float2") return 2;
  if (type == "float3") return 3;
  if (type == "float3x3") return 5;
  if (type == "float4x4") return 6;
  return 4;
}

std::string infer_expression_type(const HlslMaterialContext& context, const AstNode& node) {
  const std::string_view kind = node.type;
  if (is_one_of(kind, {"<", ">", "==", "!=", ">=", "<=", "&&", "||"})) return "bool";
  if (kind == "=") return first_child_type(context, node);
  if (kind == "value") {
    if (node.index && *node.index < context.value_table.size()) {
      return normalize_hlsl_type(context.value_table[*node.index].type);
    }
    return "float4";
  }
  if (kind == "variable") {
    if (node.index && *node.index < context.name_table.size()) {
      return normalize_hlsl_type(context.name_table[*node.index].type);
    }
    return "float4";
  }
  if (kind == "call") return call_type(context, node);
  return operand_type(context, node);
}

std::vector<HlslFunctionParam> custom_function_params(const HlslMaterialContext& context,
                                                      std::span<const AstNode> arguments) {
  std::vector<HlslFunctionParam> params;
  params.reserve(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Parameters are named "Param0", "Param1" and so on, each typed from the argument at the same
    // position.
    params.push_back({"Param" + std::to_string(i), infer_expression_type(context, arguments[i])});
  }
  return params;
}

}  // namespace kesto
