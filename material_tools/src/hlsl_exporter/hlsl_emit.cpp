/*
 * Turns AST nodes into HLSL source text. An ExpressionWriter walks a node tree recursively and
 * appends everything to one caller-owned string. It records the first error in its public
 * `failure` field instead of returning it, so callers check that field after each call and drop
 * the partial text. emit_stage_function writes the function header, declares the analysed locals
 * with default values, then writes each statement through a single writer. The free helpers format
 * float, vector and default literals and sanitize identifiers, and the writer uses them for table
 * entries.
 */
#include "hlsl_exporter/hlsl_emit.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "json_text_files/json.h"

namespace kesto {

namespace {

using Failure = std::optional<ToolError>;

// Declared here because ExpressionWriter uses it, while its definition comes in the later
// anonymous namespace at the end of the file.
void append_sanitized_identifier(std::string& out, std::string_view name);

Failure fail(std::string message) { return ToolError::invalid_input(std::move(message)); }

// Each integer kind is read at its own width before the conversion, so a large unsigned value is
// not read through the signed path.
double json_number_as_double(const jtf::Json& value) {
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  return value.get<double>();
}

// Writes expressions and statements of one stage to `out`. A large stage
// refers to the same table entries over and over, so the text of each
// value-table and name-table entry is made once, when first needed.
class ExpressionWriter {
 public:
  // Both caches start with one empty slot per table entry and are filled only when a node first
  // refers to that entry.
  ExpressionWriter(const HlslMaterialContext& context, std::string& out)
      : context_(context),
        out_(out),
        value_texts_(context.value_table.size()),
        variable_texts_(context.name_table.size()) {}

  // Appends the expression text, so that deep trees are written without
  // building a new string per level.
  void expression(const AstNode& node) {
    // Any type other than these three is treated as an operator, and its type text is written as
    // the operator itself.
    if (node.type == "value") {
      value(node);
    } else if (node.type == "variable") {
      variable(node);
    } else if (node.type == "call") {
      call(node);
    } else {
      operation(node);
    }
  }

  // Writes the four-space indent first, so a failed statement leaves a partial line in `out_`;
  // both callers then return the error instead of the text.
  void statement(const AstNode& statement) {
    out_ += "    ";
    if (statement.type == "=") {
      // An assignment needs exactly two children, the target and the value, written as "target =
      // value".
      if (!statement.children) {
        failure = fail("assignment node is missing children");
        return;
      }
      if (statement.children->size() != 2) {
        failure = fail("assignment node does not have exactly 2 children");
        return;
      }
      expression((*statement.children)[0]);
      if (failure) return;
      out_ += " = ";
      expression((*statement.children)[1]);
    } else {
      expression(statement);
    }
    out_ += ';';
  }

  // Once this is set, the writers stop before writing further children, and the callers turn it
  // into the returned error.
  Failure failure;

 private:
  // Written between two children: a call's ", ", or an operator between
  // single spaces (pieces, so that no text is made per node).
  struct Separator {
    std::string_view left;
    std::string_view middle;
    std::string_view right;
  };

  void value(const AstNode& node) {
    append_entry_text(node, "value", "value", value_texts_, [this](std::size_t index) {
      return value_literal(context_.value_table[index]);
    });
  }

  void variable(const AstNode& node) {
    append_entry_text(node, "variable", "name", variable_texts_, [this](std::size_t index) {
      return variable_reference(context_.name_table[index].name);
    });
  }

  // Appends the text of the table entry a value or variable node points at,
  // made once per entry (`texts` holds one slot per entry of the table).
  template <class Make>
  void append_entry_text(const AstNode& node, std::string_view node_kind, std::string_view table_kind,
                         std::vector<std::optional<std::string>>& texts, Make&& make) {
    if (!node.index) {
      failure = fail(fmt::format("{} node is missing index", node_kind));
      return;
    }
    // The check is done on the 64-bit index before the cast, so a huge index cannot wrap into
    // range. For example, a table of 4 entries with index 4 gives "value table index out of range:
    // 4".
    if (*node.index >= texts.size()) {
      failure = fail(fmt::format("{} table index out of range: {}", table_kind, *node.index));
      return;
    }
    const auto index = static_cast<std::size_t>(*node.index);
    // Later nodes with the same index reuse the cached text instead of formatting it again.
    if (!texts[index]) texts[index] = make(index);
    out_ += *texts[index];
  }

  // A named call writes "name(args)". A nameless call with arguments writes only the parenthesized
  // list, for example "(a, b)". A nameless call without arguments becomes "0.0".
  void call(const AstNode& node) {
    const std::span<const AstNode> arguments = node.children.value_or(std::span<const AstNode>());
    if (node.name && !node.name->empty()) {
      out_ += *node.name;
    } else if (arguments.empty()) {
      out_ += "0.0";
      return;
    }
    out_ += '(';
    joined(arguments, {", ", {}, {}});
    out_ += ')';
  }

  void operation(const AstNode& node) {
    // An operator with absent or empty children is written as "0.0" rather than failing.
    if (!node.children || node.children->empty()) {
      out_ += "0.0";
      return;
    }
    const std::span<const AstNode> operands = *node.children;
    const std::string_view op = node.type;
    out_ += '(';
    // A single operand makes a prefix form, so "-" with child x gives "(-x)".
    if (operands.size() == 1) {
      out_ += op;
      expression(operands[0]);
    } else if (operands.size() == 3 && op == "?:") {
      expression(operands[0]);
      if (failure) return;
      out_ += " ? ";
      expression(operands[1]);
      if (failure) return;
      out_ += " : ";
      expression(operands[2]);
    } else {
      // Two or more operands are joined infix, so "+" over a, b, c gives "(a + b + c)".
      joined(operands, {" ", op, " "});
    }
    out_ += ')';
  }

  // Children joined by `separator`; stops at the first failing child.
  void joined(std::span<const AstNode> children, const Separator& separator) {
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (i > 0) {
        out_ += separator.left;
        out_ += separator.middle;
        out_ += separator.right;
      }
      expression(children[i]);
      if (failure) return;
    }
  }

  static std::string value_literal(const AstValueEntry& entry) {
    const std::string type = normalize_hlsl_type(entry.type);
    if (type == "float2" || type == "float3" || type == "float4") {
      // The width is taken from the type's last character, so "float3" gives 3 components.
      return vector_literal(type, entry.value, static_cast<std::size_t>(type.back() - '0'));
    }
    // A non-numeric float value becomes "0.0", a non-boolean bool becomes "false", and any other
    // type is written as the value's compact JSON.
    if (type == "float") return entry.value.is_number() ? format_float_literal(json_number_as_double(entry.value)) : "0.0";
    if (type == "bool") return entry.value.is_boolean() && entry.value.get<bool>() ? "true" : "false";
    return jtf::write_compact(entry.value);
  }

  static std::string variable_reference(std::string_view name) {
    // The suffix split off by split_member_suffix is appended unchanged after the rewritten or
    // sanitized base.
    const auto [base, suffix] = split_member_suffix(name);
    std::string text;
    // Built-in names address the stage's input struct or the surface state.
    if (base.starts_with("built_in_MSP_")) {
      text = "inputs.";
      text += base.substr(9);
    } else if (base.starts_with("built_in_SMP_")) {
      text = "surface.";
      text += base.substr(9);
    } else {
      append_sanitized_identifier(text, base);
    }
    text += suffix;
    return text;
  }

  const HlslMaterialContext& context_;
  std::string& out_;
  std::vector<std::optional<std::string>> value_texts_;     // per value-table index
  std::vector<std::optional<std::string>> variable_texts_;  // per name-table index
};

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

ToolResult<std::string> emit_hlsl_expression(const HlslMaterialContext& context, const AstNode& node) {
  std::string out;
  ExpressionWriter writer(context, out);
  writer.expression(node);
  // The partial text in `out` is dropped when a failure was recorded.
  if (writer.failure) return tool_error(std::move(*writer.failure));
  return out;
}

ToolResult<std::string> emit_stage_function(const HlslMaterialContext& context, std::string_view entry_name,
                                            std::string_view inputs_struct, std::span<const AstNode> statements,
                                            const StageAnalysis& analysis) {
  std::string out;
  out += "void ";
  out += entry_name;
  out += '(';
  out += inputs_struct;
  out += " inputs, inout MaterialSurfaceState surface)\n{";
  // With neither statements nor locals, the body holds only a comment.
  if (statements.empty() && analysis.locals.empty()) {
    out += "\n    // No custom material-surface statements for this stage.\n}";
    return out;
  }
  // Locals are declared before any statement, typed from variable_types with float4 as the
  // fallback, and set to that type's default literal.
  for (const auto& local : analysis.locals) {
    const auto known = context.variable_types.find(local);
    const std::string type = normalize_hlsl_type(known != context.variable_types.end() ? known->second : "float4");
    out += "\n    ";
    out += type;
    out += ' ';
    append_sanitized_identifier(out, local);
    out += " = ";
    out += default_value_literal(type);
    out += ';';
  }
  // A blank line separates the declarations from the statements only when both are present.
  if (!analysis.locals.empty() && !statements.empty()) out += '\n';
  // One writer serves the whole stage, so each cached table-entry text is made once per stage.
  ExpressionWriter writer(context, out);
  for (const auto& statement : statements) {
    out += '\n';
    writer.statement(statement);
    if (writer.failure) return tool_error(std::move(*writer.failure));
  }
  out += "\n}";
  return out;
}

std::string format_float_literal(double value) {
  // Values this close to a whole number print as that number.
  const bool whole = std::fabs(value - std::trunc(value)) < 2.220446049250313e-16;
  // The largest double needs 309 digits before the point.
  char buffer[400];
  // Fixed notation with 8 decimals for other values. For example, 2.5 gives "2.50000000", trimmed
  // to "2.5", and 1e-9 gives "0.00000000", trimmed to "0." and then "0.0". A whole 3.0 prints as
  // "3.0".
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, whole ? 1 : 8);
  std::string text(buffer, written.ptr);
  // Infinity and NaN print without a point and are returned as written.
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
    // Missing, short or non-numeric components are padded with "0.0", so float3 with [1, 2] gives
    // "float3(1.0, 2.0, 0.0)".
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
  // Matrix defaults are written as a cast of zero.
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
  // An empty name still yields a usable identifier.
  if (name.empty()) {
    out += "_material_symbol";
    return;
  }
  bool first = true;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // A multi-byte character yields one "_" for its lead byte and nothing for the rest.
    if (is_continuation_byte(c) && !first) continue;
    // A leading digit is replaced, so "2x" becomes "_x", while later digits are kept.
    const bool keep = first ? (is_ascii_letter(c) || c == '_') : (is_ascii_letter(c) || is_ascii_digit(c) || c == '_');
    out += keep ? ch : '_';
    first = false;
  }
}

}  // namespace

}  // namespace kesto
