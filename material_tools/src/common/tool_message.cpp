#include "common/tool_message.h"

#include "json_text_files/json.h"

namespace kesto {

jtf::Json serialize_tool_message(const ToolMessage& message) {
  jtf::Json out = jtf::Json::object();
  out["code"] = message.code;
  out["message"] = message.message;
  return out;
}

jtf::Json serialize_tool_messages(const std::vector<ToolMessage>& messages) {
  jtf::Json out = jtf::Json::array();
  out.get_ref<jtf::Json::array_t&>().reserve(messages.size());
  for (const auto& message : messages) out.push_back(serialize_tool_message(message));
  return out;
}

}  // namespace kesto
