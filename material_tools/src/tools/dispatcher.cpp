/*
 * Finds the table row for either tool name and runs it on the argument object; an unknown name
 * fails before any argument is read.
 */
#include "tools/dispatcher.h"

#include <utility>

#include <fmt/core.h>

#include "tools/tool_table.h"
#include "json_text_files/json.h"

namespace kesto {

ToolResult<jtf::Json> dispatch_tool(std::string_view name, jtf::Json args) {
  const ToolDescriptor* tool = find_tool(name);
  if (!tool) return tool_error(ToolError::unknown_command(fmt::format("unknown material command: {}", name)));
  return tool->run(tool->wire_name, std::move(args));
}

}  // namespace kesto
