#pragma once
// How one row of the tool table runs its tool: read the argument record, call
// the handler, convert the result record. A new tool names its record, its
// handler and its converter in its row; nothing else needs an edit.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/core.h>

#include "common/tool_error.h"
#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"
#include "tools/tool_table.h"

namespace kesto {

using ToolConversion = jtf::Result<jtf::Json, std::string>;

// The argument object is given up: a member holding JSON takes it over.
template <class Args>
ToolResult<Args> read_tool_args(std::string_view wire_name, jtf::Json&& args) {
  auto record = jtf::read_record<Args>(std::move(args));
  if (!record) {
    return tool_error(ToolError::invalid_input(fmt::format("invalid {} args: {}", wire_name, record.error().display())));
  }
  return std::move(record).value();
}

inline ToolResult<jtf::Json> converted_tool_result(std::string_view wire_name, ToolConversion conversion) {
  if (!conversion) {
    return tool_error(ToolError::invalid_input(fmt::format("serialize {} result: {}", wire_name, conversion.error())));
  }
  return std::move(conversion).value();
}

// One tool end to end: the record lives only inside this call, lent to the
// handler read-only, the result record only until it has been converted. The
// converter takes the result record as `const Output&` or, to move large parts
// (a whole document) into the JSON value instead of copying them, as `Output&&`.
template <class Args, class Output, ToolResult<Output> (*Handler)(const Args&), auto Serialize>
  requires std::is_invocable_r_v<ToolConversion, decltype(Serialize), Output&&>
ToolResult<jtf::Json> run_tool(std::string_view wire_name, jtf::Json&& args) {
  auto record = read_tool_args<Args>(wire_name, std::move(args));
  if (!record) return tool_error(std::move(record).error());
  auto output = Handler(*record);
  if (!output) return tool_error(std::move(output).error());
  return converted_tool_result(wire_name, Serialize(std::move(*output)));
}

}  // namespace kesto
