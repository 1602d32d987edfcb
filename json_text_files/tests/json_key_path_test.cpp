/*
 * Tests helpers that follow a list of object keys through a parsed document and return a string, a
 * signed 64-bit integer, or the string elements of an array. Each test parses a document with
 * parse_or_fail and then queries it. A miss at any step, a step into a non-object, a null document
 * pointer or a final value of the wrong kind gives nullopt, or an empty list for the list lookup.
 */
#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/parse_for_test.h"

namespace {

using jtf::Json;

using jtf::testing::parse_or_fail;

// A path never steps into arrays: the "b" under "arr" lies in an array element, so the lookup
// gives nullopt. Keys match by exact case, as "S" shows, and an empty string value ("e") is still
// found, unlike a missing key.
TEST(JsonKeyPath, StringAtFollowsNestedObjectsOnly) {
  const Json doc = parse_or_fail(R"({"a": {"b": "deep", "n": 5}, "s": "top", "arr": [{"b": "x"}], "e": ""})");
  EXPECT_EQ(jtf::json_string_at(&doc, {"s"}), "top");
  EXPECT_EQ(jtf::json_string_at(&doc, {"a", "b"}), "deep");
  EXPECT_EQ(jtf::json_string_at(&doc, {"e"}), "");
  EXPECT_EQ(jtf::json_string_at(&doc, {"a", "n"}), std::nullopt);
  EXPECT_EQ(jtf::json_string_at(&doc, {"arr", "b"}), std::nullopt);
  EXPECT_EQ(jtf::json_string_at(&doc, {"S"}), std::nullopt);
  EXPECT_EQ(jtf::json_string_at(&doc, {"s", "more"}), std::nullopt);
  EXPECT_EQ(jtf::json_string_at(nullptr, {"s"}), std::nullopt);
  const Json not_object = parse_or_fail(R"(["s"])");
  EXPECT_EQ(jtf::json_string_at(&not_object, {"s"}), std::nullopt);
}

// The check goes by the stored kind, not the value. INT64_MAX is taken, but one more is refused,
// and so are the whole-valued floats 1000.0 and 1e3.
TEST(JsonKeyPath, IntegerAtTakesOnlySigned64BitIntegers) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> expected;
  };
  const std::vector<Case> cases = {
      {"1000", 1000},
      {"-5", -5},
      {"0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"1000.0", std::nullopt},
      {"1e3", std::nullopt},
      {"\"1000\"", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& c : cases) {
    const Json doc = parse_or_fail(std::string(R"({"RenderQueue": )") + c.value + "}");
    EXPECT_EQ(jtf::json_integer_at(&doc, {"RenderQueue"}), c.expected) << c.value;
  }
  EXPECT_EQ(jtf::json_integer_at(nullptr, {"RenderQueue"}), std::nullopt);
}

// Elements that are not strings are skipped rather than failing the list, while repeats and empty
// strings are kept. A path ending at a string or an object gives the same empty list as a missing
// key.
TEST(JsonKeyPath, StringListAtKeepsStringElementsInOrder) {
  const Json doc = parse_or_fail(R"({"p": ["Forward", 1, null, "Bloom", "Forward", ""], "s": "Forward", "o": {"x": "y"}})");
  EXPECT_EQ(jtf::json_string_list_at(&doc, {"p"}), (std::vector<std::string>{"Forward", "Bloom", "Forward", ""}));
  EXPECT_TRUE(jtf::json_string_list_at(&doc, {"s"}).empty());
  EXPECT_TRUE(jtf::json_string_list_at(&doc, {"o"}).empty());
  EXPECT_TRUE(jtf::json_string_list_at(&doc, {"missing"}).empty());
  EXPECT_TRUE(jtf::json_string_list_at(nullptr, {"p"}).empty());
}

}  // namespace
