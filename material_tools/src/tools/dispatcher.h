#pragma once
// The single road from a tool name and its JSON argument object to the tool's
// JSON result: recognise the tool, read its argument record, run its handler,
// convert its result record.

#include <string_view>

#include "common/tool_error.h"
#include "json_text_files/json_fwd.h"

namespace kesto {

// `name` is either of a tool's two names, matched exactly. The argument object
// is taken over and gone when the call returns, whatever the outcome; so are
// the argument and result records built from it. Messages name the tool by
// its wire name whichever name was given.
ToolResult<jtf::Json> dispatch_tool(std::string_view name, jtf::Json args);

}  // namespace kesto
