#include "hlsl_exporter/hlsl_emit.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "json_text_files/json.h"

namespace kesto {

namespace {

using Failure = std::optional<ToolError>;

void append_sanitized_identifier(std::string& out, std::string_view name);

Failure fail(std::string message) { return ToolError::invalid_input(std::move(message)); }

double json_number_as_double(const jtf::Json& value) {
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  return value.get<double>();
}

void append_value(const HlslMaterialContext& context, const AstNode& node, std::string& out, Failure& failure) {
  if (!node.index) {
    failure = fail("value node is missing index");
    return;
  }
  if (*node.index >= context.value_table.size()) {
    failure = fail("value table index out of range: " + std::to_string(*node.index));
    return;
  }
  const AstValueEntry& entry = context.value_table[*node.index];
  const std::string type = normalize_hlsl_type(entry.type);
  if (type == "float2" || type == "float3" || type == "float4") {
    out += vector_literal(type, entry.value, static_cast<std::size_t>(type.back() - '0'));
  } else if (type == "float") {
    out += entry.value.is_number() ? format_float_literal(json_number_as_double(entry.value)) : "0.0";
  } else if (type == "bool") {
    out += entry.value.is_boolean() && entry.value.get<bool>() ? "true" : "false";
  } else {
    out += jtf::write_compact(entry.value);
  }
}

void append_variable(const HlslMaterialContext& context, const AstNode& node, std::string& out, Failure& failure) {
  if (!node.index) {
    failure = fail("variable node is missing index");
    return;
  }
  if (*node.index >= context.name_table.size()) {
    failure = fail("name table index out of range: " + std::to_string(*node.index));
    return;
  }
  const auto [base, suffix] = split_member_suffix(context.name_table[*node.index].name);
  // Built-in names address the stage's input struct or the surface state.
  if (base.starts_with("built_in_MSP_")) {
    out += "inputs.";
    out += base.substr(9);
  } else if (base.starts_with("built_in_SMP_")) {
    out += "surface.";
    out += base.substr(9);
  } else {
    append_sanitized_identifier(out, base);
  }
  out += suffix;
}

void append_expression(const HlslMaterialContext& context, const AstNode& node, std::string& out, Failure& failure);

// Written between two children: a call's ", ", or an operator between
// single spaces (pieces, so that no text is made per node).
struct Separator {
  std::string_view left;
  std::string_view middle;
  std::string_view right;
};

// Children joined by `separator`; stops at the first failing child.
void append_joined(const HlslMaterialContext& context, std::span<const AstNode> children,
                   const Separator& separator, std::string& out, Failure& failure) {
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (i > 0) {
      out += separator.left;
      out += separator.middle;
      out += separator.right;
    }
    append_expression(context, children[i], out, failure);
    if (failure) return;
  }
}

void append_call(const HlslMaterialContext& context, const AstNode& node, std::string& out, Failure& failure) {
  const std::span<const AstNode> arguments = node.children.value_or(std::span<const AstNode>());
  if (node.name && !node.name->empty()) {
    out += *node.name;
  } else if (arguments.empty()) {
    out += "0.0";
    return;
  }
  out += '(';
  append_joined(context, arguments, {", ", {}, {}}, out, failure);
  out += ')';
}

void append_operator(const HlslMaterialContext& context, const AstNode& node, std::string& out, Failure& failure) {
  if (!node.children || node.children->empty()) {
    out += "0.0";
    return;
  }
  const std::span<const AstNode> operands = *node.children;
  const std::string_view op = node.type;
  out += '(';
  if (operands.size() == 1) {
    out += op;
    append_expression(context, operands[0], out, failure);
  } else if (operands.size() == 3 && op == "?:") {
    append_expression(context, operands[0], out, failure);
    if (failure) return;
    out += " ? ";
    append_expression(context, operands[1], out, failure);
    if (failure) return;
    out += " : ";
    append_expression(context, operands[2], out, failure);
  } else {
    append_joined(context, operands, {" ", op, " "}, out, failure);
  }
  out += ')';
}

// Appends the expression text to `out`, so that deep trees are written
// without building a new string per level.
void append_expression(const HlslMaterialContext& context, const AstNode& node, std::string& out, Failure& failure) {
  if (node.type == "value") {
    append_value(context, node, out, failure);
  } else if (node.type == "variable") {
    append_variable(context, node, out, failure);
  } else if (node.type == "call") {
    append_call(context, node, out, failure);
  } else {
    append_operator(context, node, out, failure);
  }
}

void append_statement(const HlslMaterialContext& context, const AstNode& statement, std::string& out,
                      Failure& failure) {
  out += "    ";
  if (statement.type == "=") {
    if (!statement.children) {
      failure = fail("assignment node is missing children");
      return;
    }
    if (statement.children->size() != 2) {
      failure = fail("assignment node does not have exactly 2 children");
      return;
    }
    append_expression(context, (*statement.children)[0], out, failure);
    if (failure) return;
    out += " = ";
    append_expression(context, (*statement.children)[1], out, failure);
  } else {
    append_expression(context, statement, out, failure);
  }
  out += ';';
}

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

ToolResult<std::string> emit_hlsl_expression(const HlslMaterialContext& context, const AstNode& node) {
  std::string out;
  Failure failure;
  append_expression(context, node, out, failure);
  if (failure) return tool_error(std::move(*failure));
  return out;
}

ToolResult<std::string> emit_stage_function(const HlslMaterialContext& context, std::string_view entry_name,
                                            std::string_view inputs_struct, std::span<const AstNode> statements,
                                            const StageAnalysis& analysis) {
  std::string out = "void ";
  out += entry_name;
  out += '(';
  out += inputs_struct;
  out += " inputs, inout MaterialSurfaceState surface)\n{";
  if (statements.empty() && analysis.locals.empty()) {
    out += "\n    // No custom material-surface statements for this stage.\n}";
    return out;
  }
  for (const auto& local : analysis.locals) {
    const auto known = context.variable_types.find(local);
    const std::string type = normalize_hlsl_type(known != context.variable_types.end() ? known->second : "float4");
    out += "\n    ";
    out += type;
    out += ' ';
    out += sanitize_hlsl_identifier(local);
    out += " = ";
    out += default_value_literal(type);
    out += ';';
  }
  if (!analysis.locals.empty() && !statements.empty()) out += '\n';
  Failure failure;
  for (const auto& statement : statements) {
    out += '\n';
    append_statement(context, statement, out, failure);
    if (failure) return tool_error(std::move(*failure));
  }
  out += "\n}";
  return out;
}

std::string format_float_literal(double value) {
  // Values this close to a whole number print as that number.
  const bool whole = std::fabs(value - std::trunc(value)) < 2.220446049250313e-16;
  // The largest double needs 309 digits before the point.
  char buffer[400];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, whole ? 1 : 8);
  std::string text(buffer, written.ptr);
  if (whole || text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text += '0';
  return text;
}

std::string vector_literal(std::string_view type_name, const jtf::Json& value, std::size_t width) {
  std::string out(type_name);
  out += '(';
  for (std::size_t i = 0; i < width; ++i) {
    if (i > 0) out += ", ";
    if (value.is_array() && i < value.size() && value[i].is_number()) {
      out += format_float_literal(json_number_as_double(value[i]));
    } else {
      out += "0.0";
    }
  }
  out += ')';
  return out;
}

std::string default_value_literal(std::string_view type_text) {
  const std::string type = normalize_hlsl_type(type_text);
  if (type == "bool") return "false";
  if (type == "float2") return "float2(0.0, 0.0)";
  if (type == "float3") return "float3(0.0, 0.0, 0.0)";
  if (type == "float4") return "float4(0.0, 0.0, 0.0, 0.0)";
  if (type == "float3x3") return "(float3x3)0";
  if (type == "float4x4") return "(float4x4)0";
  return "0.0";
}

std::string sanitize_hlsl_identifier(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  append_sanitized_identifier(out, name);
  return out;
}

namespace {

void append_sanitized_identifier(std::string& out, std::string_view name) {
  if (name.empty()) {
    out += "_material_symbol";
    return;
  }
  bool first = true;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // A multi-byte character yields one "_" for its lead byte and nothing for the rest.
    if (is_continuation_byte(c) && !first) continue;
    const bool keep = first ? (is_ascii_letter(c) || c == '_') : (is_ascii_letter(c) || is_ascii_digit(c) || c == '_');
    out += keep ? ch : '_';
    first = false;
  }
}

}  // namespace

}  // namespace kesto
