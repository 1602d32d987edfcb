#include "common/tool_message.h"

namespace kesto {

jsoncore::Json serialize_tool_message(const ToolMessage& message) {
  jsoncore::Json out = jsoncore::Json::object();
  out["code"] = message.code;
  out["message"] = message.message;
  return out;
}

jsoncore::Json serialize_tool_messages(const std::vector<ToolMessage>& messages) {
  jsoncore::Json out = jsoncore::Json::array();
  out.get_ref<jsoncore::Json::array_t&>().reserve(messages.size());
  for (const auto& message : messages) out.push_back(serialize_tool_message(message));
  return out;
}

}  // namespace kesto
