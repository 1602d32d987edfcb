/*
 * Checks how ToolMessage records convert to JSON: both code and message are written even when
 * empty. A list becomes a JSON array that keeps the vector's order, and an empty list becomes [].
 */
#include "common/tool_message.h"

#include <gtest/gtest.h>

#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace {

using jtf::Json;

TEST(ToolMessage, WritesBothMembersAlsoWhenEmpty) {
  const Json written = jtf::to_json_value(kesto::ToolMessage{"optimizer.no_safe_changes", ""});
  EXPECT_EQ(written, (Json{{"code", "optimizer.no_safe_changes"}, {"message", ""}}));
  EXPECT_EQ(jtf::write_compact(jtf::to_json_value(kesto::ToolMessage{"", ""})), R"({"code":"","message":""})");
}

TEST(ToolMessage, ListKeepsOrderAndIsAnArrayWhenEmpty) {
  EXPECT_EQ(jtf::write_compact(jtf::to_json_value(std::vector<kesto::ToolMessage>{})), "[]");
  // The codes are given out of alphabetical order, which shows that the array follows the vector
  // rather than a sort.
  const Json written = jtf::to_json_value(std::vector<kesto::ToolMessage>{{"b.second", "2"}, {"a.first", "1"}});
  ASSERT_TRUE(written.is_array());
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]["code"], "b.second");
  EXPECT_EQ(written[1]["code"], "a.first");
}

}  // namespace
