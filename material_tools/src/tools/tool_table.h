#pragma once
// The program's one catalogue of tools, in the order of every listing: each row
// declares a tool whole (its two names, its one-line description, the builder
// of its argument schema, and how it runs: argument record, handler, result).

#include <cstddef>
#include <span>
#include <string_view>

#include "common/tool_error.h"
#include "json_text_files/json_fwd.h"

namespace kesto {

// Runs one tool on its JSON argument object (see tools/tool_runner.h).
using ToolRunner = ToolResult<jtf::Json> (*)(std::string_view wire_name, jtf::Json&& args);

struct ToolDescriptor {
  std::string_view wire_name;
  std::string_view mcp_name;
  std::string_view description;
  jtf::Json (*input_schema)();
  ToolRunner run;
};

inline constexpr std::size_t kToolCount = 11;

// The eleven rows, always in listing order.
std::span<const ToolDescriptor, kToolCount> tool_table();

// The row whose wire or dotted name equals `name` byte for byte, or null.
const ToolDescriptor* find_tool(std::string_view name);

}  // namespace kesto
