#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json_text_files/json.h"

namespace {

using jtf::Json;
using jtf::parse_json;

std::string error_of(std::string_view text) {
  auto result = parse_json(text);
  if (result) return "ok: " + jtf::write_compact(*result);
  return result.error().display();
}

struct ErrorCase {
  std::string text;
  std::string expected;
};

class ReaderErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderErrorTest, ReportsMessageAndPosition) {
  EXPECT_EQ(error_of(GetParam().text), GetParam().expected) << "input: " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, ReaderErrorTest,
    testing::Values(
        ErrorCase{"", "EOF while parsing a value at line 1 column 0"},
        ErrorCase{"   ", "EOF while parsing a value at line 1 column 3"},
        ErrorCase{"x", "expected value at line 1 column 1"},
        ErrorCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        ErrorCase{"[", "EOF while parsing a list at line 1 column 1"},
        ErrorCase{"[\n", "EOF while parsing a list at line 2 column 0"},
        ErrorCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        ErrorCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        ErrorCase{"[1,]", "trailing comma at line 1 column 4"},
        ErrorCase{"[,1]", "expected value at line 1 column 2"},
        ErrorCase{"{", "EOF while parsing an object at line 1 column 1"},
        ErrorCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        ErrorCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        ErrorCase{"{1:2}", "key must be a string at line 1 column 2"},
        ErrorCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        ErrorCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        ErrorCase{"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        ErrorCase{"tru", "EOF while parsing a value at line 1 column 3"},
        ErrorCase{"trux", "expected ident at line 1 column 4"},
        ErrorCase{"[1] x", "trailing characters at line 1 column 5"},
        ErrorCase{"{\"a\":1}\n\n  x", "trailing characters at line 3 column 3"},
        ErrorCase{"1 2", "trailing characters at line 1 column 3"}));

INSTANTIATE_TEST_SUITE_P(
    Strings, ReaderErrorTest,
    testing::Values(ErrorCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
                    ErrorCase{"\"a\\x\"", "invalid escape at line 1 column 4"},
                    ErrorCase{"\"a\\", "EOF while parsing a string at line 1 column 3"},
                    ErrorCase{"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
                    ErrorCase{"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
                    ErrorCase{"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
                    ErrorCase{"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
                    ErrorCase{"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
                    ErrorCase{"\"\\uZZZZ\"", "invalid escape at line 1 column 7"},
                    ErrorCase{"\"a\tb\"",
                              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
                    ErrorCase{"{\"k\x01\":1}",
                              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
                    ErrorCase{"\"\xFF\"", "invalid unicode code point at line 1 column 3"}));

INSTANTIATE_TEST_SUITE_P(
    Numbers, ReaderErrorTest,
    testing::Values(ErrorCase{"01", "invalid number at line 1 column 2"},
                    ErrorCase{"-01", "invalid number at line 1 column 3"},
                    ErrorCase{"-", "EOF while parsing a value at line 1 column 1"},
                    ErrorCase{"-a", "invalid number at line 1 column 2"},
                    ErrorCase{"1.", "EOF while parsing a value at line 1 column 2"},
                    ErrorCase{"1.a", "invalid number at line 1 column 3"},
                    ErrorCase{"1e", "EOF while parsing a value at line 1 column 2"},
                    ErrorCase{"1e+", "EOF while parsing a value at line 1 column 3"},
                    ErrorCase{"1ea", "invalid number at line 1 column 3"},
                    ErrorCase{"1e400", "number out of range at line 1 column 5"},
                    ErrorCase{"[-1e400]", "number out of range at line 1 column 7"},
                    ErrorCase{"1e99999999999", "number out of range at line 1 column 12"},
                    ErrorCase{"[1a]", "expected `,` or `]` at line 1 column 3"}));

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(ReaderDepth, ReadsOneLevelBelowTheLimitAndRefusesTheLimit) {
  EXPECT_TRUE(parse_json(nested_arrays(127)));
  EXPECT_EQ(error_of(nested_arrays(128)), "recursion limit exceeded at line 1 column 128");
  EXPECT_TRUE(parse_json(nested_objects(127)));
  EXPECT_EQ(error_of(nested_objects(128)), "recursion limit exceeded at line 1 column 636");
  // Depth is nesting, not the number of containers.
  std::string siblings = "[";
  for (int i = 0; i < 300; ++i) {
    if (i) siblings += ",";
    siblings += nested_arrays(100);
  }
  EXPECT_TRUE(parse_json(siblings + "]"));
}

TEST(ReaderNumbers, KeepsTheKindOfEveryNumber) {
  struct Case {
    const char* text;
    Json::value_t kind;
    const char* written;
  };
  const Case cases[] = {
      {"0", Json::value_t::number_unsigned, "0"},
      {"18446744073709551615", Json::value_t::number_unsigned, "18446744073709551615"},
      {"18446744073709551616", Json::value_t::number_float, "1.8446744073709552e19"},
      {"-1", Json::value_t::number_integer, "-1"},
      {"-9223372036854775808", Json::value_t::number_integer, "-9223372036854775808"},
      {"-9223372036854775809", Json::value_t::number_float, "-9.223372036854776e18"},
      {"-0", Json::value_t::number_float, "-0.0"},
      {"1.0", Json::value_t::number_float, "1.0"},
      {"1E2", Json::value_t::number_float, "100.0"},
      {"2.5e-3", Json::value_t::number_float, "0.0025"},
      {"1e-400", Json::value_t::number_float, "0.0"},
      {"-1e-99999999999", Json::value_t::number_float, "-0.0"},
      {"0.1", Json::value_t::number_float, "0.1"},
      {"123456789012345678901234567890", Json::value_t::number_float, "1.2345678901234568e29"},
      {"9007199254740993.0", Json::value_t::number_float, "9007199254740992.0"},
  };
  for (const auto& c : cases) {
    auto result = parse_json(c.text);
    ASSERT_TRUE(result) << c.text << ": " << result.error().display();
    EXPECT_EQ(result->type(), c.kind) << c.text;
    EXPECT_EQ(jtf::write_compact(*result), c.written) << c.text;
  }
  EXPECT_EQ(parse_json("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(std::signbit(parse_json("-0")->get<double>()));
}

TEST(ReaderStrings, DecodesEscapesAndKeepsUtf8) {
  auto result = parse_json(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d\ud83d\ude00", "é中😀", ""])");
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ((*result)[0], "\"\\/\b\f\n\r\t");
  EXPECT_EQ((*result)[1], "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ((*result)[2], (*result)[1]);
  EXPECT_EQ((*result)[3], "");
  // Long plain runs go through the fast scan; the escape at the end must still be seen.
  const std::string long_text = std::string(1000, 'x');
  auto long_result = parse_json("\"" + long_text + "\\n\"");
  ASSERT_TRUE(long_result);
  EXPECT_EQ(*long_result, long_text + "\n");
}

TEST(ReaderObjects, KeepsTheLastValueOfARepeatedKeyAndOrdersKeys) {
  auto result = parse_json(R"({"b": 1, "a": {"x": 1}, "b": [2], "a": {"y": 2}})");
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(jtf::write_compact(*result), R"({"a":{"y":2},"b":[2]})");
}

TEST(ReaderWhitespace, AcceptsOnlyJsonWhiteSpaceAroundTheValue) {
  EXPECT_TRUE(parse_json(" \t\r\n{} \t\r\n"));
  EXPECT_EQ(error_of("{}\f"), "trailing characters at line 1 column 3");
  EXPECT_EQ(error_of("\xC2\xA0{}"), "expected value at line 1 column 1");
}

TEST(ReaderLiterals, ReadsEveryKindOfValue) {
  auto result = parse_json(R"({"n": null, "t": true, "f": false, "a": [], "o": {}, "s": "x", "i": -3, "u": 3, "d": 0.5})");
  ASSERT_TRUE(result);
  EXPECT_TRUE((*result)["n"].is_null());
  EXPECT_EQ((*result)["t"], true);
  EXPECT_EQ((*result)["f"], false);
  EXPECT_TRUE((*result)["a"].is_array());
  EXPECT_TRUE((*result)["o"].is_object());
  EXPECT_TRUE((*result)["i"].is_number_integer() && !(*result)["i"].is_number_unsigned());
  EXPECT_TRUE((*result)["u"].is_number_unsigned());
  EXPECT_TRUE((*result)["d"].is_number_float());
}

}  // namespace
