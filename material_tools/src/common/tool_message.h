#pragma once
// Coded messages of tool results (`warnings` and `errors`).

#include <string>
#include <vector>

#include "json_text_files/json_fwd.h"
#include "json_text_files/record_decl.h"

namespace kesto {

struct ToolMessage {
  std::string code;
  std::string message;
};

// {"code": ..., "message": ...}; nothing is ever left out.
jtf::Json serialize_tool_message(const ToolMessage& message);
// An array of serialized messages, in the order they were added.
jtf::Json serialize_tool_messages(const std::vector<ToolMessage>& messages);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, ToolMessage);
