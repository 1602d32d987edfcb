#pragma once
// The generated HLSL of a template: one combined text with every declaration
// and function, and the vertex- and pixel-stage function of every render pass.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "hlsl_exporter/material_context.h"
#include "template/template_loader.h"

namespace kesto {

struct GeneratedHlslPass {
  std::string render_pass;  // as read from the AST
  std::string vs_entry;
  std::string ps_entry;
  std::string vs_hlsl;
  std::string ps_hlsl;
};

struct GeneratedHlsl {
  std::string combined_hlsl;  // no trailing line feed
  std::vector<GeneratedHlslPass> passes;
  std::vector<ToolMessage> warnings;
};

ToolResult<GeneratedHlsl> generate_material_hlsl(const HlslMaterialContext& context);
// The same for a loaded template: its AST payload read from its document,
// its context built.
ToolResult<GeneratedHlsl> generate_template_hlsl(const LoadedTemplate& loaded);
// The same with the payload already read (it points into `loaded`).
ToolResult<GeneratedHlsl> generate_payload_hlsl(const LoadedTemplate& loaded, MaterialAstPayload&& payload);

std::string emit_input_struct(std::string_view struct_name, const std::set<std::string>& members,
                              const std::unordered_map<std::string, std::string>& variable_types);
// A type guessed from well-known words in a built-in member name.
std::string infer_type_from_name(std::string_view member_name);
// One definition text per function, in the map's order.
std::vector<std::string> emit_custom_functions(const std::map<std::string, HlslCustomFunction>& functions);
std::string format_param_decl(const HlslFunctionParam& param);
// Every line (empty ones too) prefixed with four spaces per level; CRLF counts as one break.
std::string indent_code_lines(std::string_view text, std::size_t level);

}  // namespace kesto
