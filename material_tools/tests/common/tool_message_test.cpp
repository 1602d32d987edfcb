#include "common/tool_message.h"

#include <gtest/gtest.h>

#include "json_text_files/json.h"

namespace {

using jtf::Json;

TEST(ToolMessage, WritesBothMembersAlsoWhenEmpty) {
  const Json written = kesto::serialize_tool_message({"optimizer.no_safe_changes", ""});
  EXPECT_EQ(written, (Json{{"code", "optimizer.no_safe_changes"}, {"message", ""}}));
  EXPECT_EQ(jtf::write_compact(kesto::serialize_tool_message({"", ""})), R"({"code":"","message":""})");
}

TEST(ToolMessage, ListKeepsOrderAndIsAnArrayWhenEmpty) {
  EXPECT_EQ(jtf::write_compact(kesto::serialize_tool_messages({})), "[]");
  const Json written = kesto::serialize_tool_messages({{"b.second", "2"}, {"a.first", "1"}});
  ASSERT_TRUE(written.is_array());
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]["code"], "b.second");
  EXPECT_EQ(written[1]["code"], "a.first");
}

}  // namespace
