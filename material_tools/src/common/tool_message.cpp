#include "common/tool_message.h"

#include "json_text_files/typed_record.h"

// Both members are always written, also when empty.
const std::vector<jtf::FieldDesc<kesto::ToolMessage>>& jtf::RecordDecl<kesto::ToolMessage>::fields() {
  using R = kesto::ToolMessage;
  static const std::vector<FieldDesc<R>> f = {
      required_field("code", &R::code),
      required_field("message", &R::message),
  };
  return f;
}
