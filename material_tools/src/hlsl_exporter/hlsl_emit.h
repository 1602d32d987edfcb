#pragma once
// HLSL text for AST expressions and stage functions, and the literal and
// identifier builders shared by every generated declaration.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"
#include "hlsl_exporter/ast_payload.h"
#include "hlsl_exporter/material_context.h"
#include "json_text_files/json_fwd.h"

namespace kesto {

ToolResult<std::string> emit_hlsl_expression(const HlslMaterialContext& context, const AstNode& node);

// "void <entry>(<inputs_struct> inputs, inout MaterialSurfaceState surface)" with its body.
ToolResult<std::string> emit_stage_function(const HlslMaterialContext& context, std::string_view entry_name,
                                            std::string_view inputs_struct, std::span<const AstNode> statements,
                                            const StageAnalysis& analysis);

// Plain decimal, never an exponent: whole values with ".0", others with at
// most eight correctly rounded decimals.
std::string format_float_literal(double value);
// "<type>(c0, c1, ...)" with exactly `width` components.
std::string vector_literal(std::string_view type_name, const jtf::Json& value, std::size_t width);
// The zero value of an HLSL type.
std::string default_value_literal(std::string_view type_text);
// One output character per input character (Unicode scalar value).
std::string sanitize_hlsl_identifier(std::string_view name);

}  // namespace kesto
