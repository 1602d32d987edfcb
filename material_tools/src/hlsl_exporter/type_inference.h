#pragma once
// HLSL type texts for AST expressions, and the parameter lists of custom
// functions reconstructed from the arguments of their defining call.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hlsl_exporter/ast_payload.h"
#include "hlsl_exporter/material_context.h"

namespace kesto {

// Never fails: anything the rules do not cover is "float4".
std::string infer_expression_type(const HlslMaterialContext& context, const AstNode& node);

// 0 ("bool") to 6 ("float4x4"); unknown texts rank with "float4".
int hlsl_type_rank(std::string_view type_text);

// "Param0", "Param1", ... with the inferred type of each argument.
std::vector<HlslFunctionParam> custom_function_params(const HlslMaterialContext& context,
                                                      std::span<const AstNode> arguments);

}  // namespace kesto
