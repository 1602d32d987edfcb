#pragma once
// The program's one catalogue of tools: two names, a one-line description and
// the builder of the argument schema per tool, in the order of every listing.

#include <cstddef>
#include <span>
#include <string_view>

#include "json_core/json.h"

namespace kesto {

struct ToolSpec {
  std::string_view wire_name;
  std::string_view mcp_name;
  std::string_view description;
  jsoncore::Json (*input_schema)();
};

inline constexpr std::size_t kToolCount = 11;

// The eleven rows, always in listing order.
std::span<const ToolSpec, kToolCount> tool_table();

// The row whose wire or dotted name equals `name` byte for byte, or null.
const ToolSpec* find_tool(std::string_view name);

}  // namespace kesto
