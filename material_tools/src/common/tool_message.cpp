#include "common/tool_message.h"

#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace kesto {

jtf::Json serialize_tool_message(const ToolMessage& message) { return jtf::to_json_value(message); }

jtf::Json serialize_tool_messages(const std::vector<ToolMessage>& messages) { return jtf::to_json_value(messages); }

}  // namespace kesto

const std::vector<jtf::FieldDesc<kesto::ToolMessage>>& jtf::RecordDecl<kesto::ToolMessage>::fields() {
  using R = kesto::ToolMessage;
  static const std::vector<FieldDesc<R>> f = {
      required_field("code", &R::code),
      required_field("message", &R::message),
  };
  return f;
}
