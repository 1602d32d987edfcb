/*
 * Checks parse_json on one string input at a time, mostly through exact expected error text that
 * includes a line and column. Groups of parameterized cases cover syntax, strings and numbers.
 * Direct tests cover the nesting limit, the kind each number is stored as, escape decoding,
 * repeated keys, white space and literals. Values read successfully are compared through
 * write_compact, so a few of these tests also depend on the writer's key order and float layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"

namespace {

using jtf::Json;
using jtf::parse_json;

// A parse that succeeds where an error was expected gives "ok: " plus the compact text. That
// string can never equal an error message, so the failure output shows what was read.
std::string error_of(std::string_view text) {
  auto result = parse_json(text);
  if (result) return "ok: " + jtf::write_compact(*result);
  return result.error().display();
}

struct ErrorCase {
  const char* label;
  std::string text;
  std::string expected;
};
// Gives gtest the case label in failure output instead of a byte dump of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

class ReaderErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderErrorTest, ReportsMessageAndPosition) {
  EXPECT_EQ(error_of(GetParam().text), GetParam().expected) << "input: " << GetParam().text;
}

// A byte order mark is not skipped; its first byte is reported as an unexpected value at column 1.
// A trailing comma gets its own message rather than "expected value". In "trux" the error points
// at column 4, where the text leaves the literal.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ReaderErrorTest,
    testing::Values(
        ErrorCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
        ErrorCase{"blanks_only", "   ", "EOF while parsing a value at line 1 column 3"},
        ErrorCase{"bare_word", "x", "expected value at line 1 column 1"},
        ErrorCase{"byte_order_mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        ErrorCase{"open_list", "[", "EOF while parsing a list at line 1 column 1"},
        ErrorCase{"open_list_then_line_feed", "[\n", "EOF while parsing a list at line 2 column 0"},
        ErrorCase{"list_after_comma", "[1,", "EOF while parsing a value at line 1 column 3"},
        ErrorCase{"list_without_comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        ErrorCase{"list_trailing_comma", "[1,]", "trailing comma at line 1 column 4"},
        ErrorCase{"list_leading_comma", "[,1]", "expected value at line 1 column 2"},
        ErrorCase{"open_object", "{", "EOF while parsing an object at line 1 column 1"},
        ErrorCase{"object_without_colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        ErrorCase{"object_after_key", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
        ErrorCase{"number_as_key", "{1:2}", "key must be a string at line 1 column 2"},
        ErrorCase{"object_trailing_comma", "{\"a\":1,}", "trailing comma at line 1 column 8"},
        ErrorCase{"object_without_comma", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        ErrorCase{"object_after_comma", "{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        ErrorCase{"cut_literal", "tru", "EOF while parsing a value at line 1 column 3"},
        ErrorCase{"wrong_literal", "trux", "expected ident at line 1 column 4"},
        ErrorCase{"text_after_list", "[1] x", "trailing characters at line 1 column 5"},
        ErrorCase{"text_on_a_later_line", "{\"a\":1}\n\n  x", "trailing characters at line 3 column 3"},
        ErrorCase{"second_value", "1 2", "trailing characters at line 1 column 3"}),
    jtf::testing::name_from(&ErrorCase::label));

INSTANTIATE_TEST_SUITE_P(
    Strings, ReaderErrorTest,
    testing::Values(ErrorCase{"unclosed", "\"abc", "EOF while parsing a string at line 1 column 4"},
                    ErrorCase{"unknown_escape", "\"a\\x\"", "invalid escape at line 1 column 4"},
                    ErrorCase{"escape_at_end", "\"a\\", "EOF while parsing a string at line 1 column 3"},
                    ErrorCase{"lone_leading_surrogate", "\"\\uD800\"",
                              "unexpected end of hex escape at line 1 column 8"},
                    ErrorCase{"leading_surrogate_then_other_escape", "\"\\uD800\\n\"",
                              "unexpected end of hex escape at line 1 column 9"},
                    ErrorCase{"lone_trailing_surrogate", "\"\\uDC00\"",
                              "lone leading surrogate in hex escape at line 1 column 7"},
                    ErrorCase{"leading_surrogate_then_letter", "\"\\uD800\\u0041\"",
                              "lone leading surrogate in hex escape at line 1 column 13"},
                    ErrorCase{"short_unicode_escape", "\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
                    ErrorCase{"unicode_escape_not_hex", "\"\\uZZZZ\"", "invalid escape at line 1 column 7"},
                    ErrorCase{"tab_in_text", "\"a\tb\"",
                              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
                    ErrorCase{"control_character_in_key", "{\"k\x01\":1}",
                              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
                    ErrorCase{"invalid_utf8", "\"\xFF\"", "invalid unicode code point at line 1 column 3"}),
    jtf::testing::name_from(&ErrorCase::label));

// A number cut off at the end of input is an EOF error, while a wrong byte after a started number
// is "invalid number". Range is checked only against double, so 1e400 fails at column 5, its last
// digit. A very long exponent is refused the same way rather than overflowing.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReaderErrorTest,
    testing::Values(ErrorCase{"leading_zero", "01", "invalid number at line 1 column 2"},
                    ErrorCase{"negative_leading_zero", "-01", "invalid number at line 1 column 3"},
                    ErrorCase{"minus_alone", "-", "EOF while parsing a value at line 1 column 1"},
                    ErrorCase{"minus_then_letter", "-a", "invalid number at line 1 column 2"},
                    ErrorCase{"point_at_end", "1.", "EOF while parsing a value at line 1 column 2"},
                    ErrorCase{"point_then_letter", "1.a", "invalid number at line 1 column 3"},
                    ErrorCase{"exponent_at_end", "1e", "EOF while parsing a value at line 1 column 2"},
                    ErrorCase{"exponent_sign_at_end", "1e+", "EOF while parsing a value at line 1 column 3"},
                    ErrorCase{"exponent_then_letter", "1ea", "invalid number at line 1 column 3"},
                    ErrorCase{"past_double", "1e400", "number out of range at line 1 column 5"},
                    ErrorCase{"past_double_in_list", "[-1e400]", "number out of range at line 1 column 7"},
                    ErrorCase{"long_exponent", "1e99999999999", "number out of range at line 1 column 12"},
                    ErrorCase{"letter_after_number_in_list", "[1a]", "expected `,` or `]` at line 1 column 3"}),
    jtf::testing::name_from(&ErrorCase::label));

// For example, nested_arrays(3) gives "[[[]]]".
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each level adds the 5 bytes {"a": . For example, nested_objects(2) gives {"a":{"a":1}}.
std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

// The limit is 128 levels: 127 are read, and the 128th opening bracket fails at the position where
// it stands. For arrays that is column 128. For objects the 128th "{" starts after 127 levels of 5
// bytes each, so 127*5+1 = 636.
TEST(ReaderDepth, ReadsOneLevelBelowTheLimitAndRefusesTheLimit) {
  EXPECT_TRUE(parse_json(nested_arrays(127)));
  EXPECT_EQ(error_of(nested_arrays(128)), "recursion limit exceeded at line 1 column 128");
  EXPECT_TRUE(parse_json(nested_objects(127)));
  EXPECT_EQ(error_of(nested_objects(128)), "recursion limit exceeded at line 1 column 636");
  // Depth is nesting, not the number of containers.
  std::string siblings = "[";
  // 300 siblings, each 100 levels deep, stay under the limit because the depth drops back as each
  // sibling closes.
  for (int i = 0; i < 300; ++i) {
    if (i) siblings += ",";
    siblings += nested_arrays(100);
  }
  EXPECT_TRUE(parse_json(siblings + "]"));
}

// Non-negative integers up to 2^64-1 are stored as unsigned, and negative ones down to INT64_MIN
// as signed. Anything beyond either bound, or with a fraction or exponent, or "-0", becomes a
// float. Floats are written with ".0" or an exponent. For example, 9007199254740993.0 rounds to
// the nearest double, 9007199254740992.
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
  // INT64_MIN is read exactly as a signed value, and -0 keeps its sign bit.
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

// A repeated key replaces the earlier value whole; "a" ends as {"y":2} with no "x" merged in. The
// compact writer then orders keys by bytes.
TEST(ReaderObjects, KeepsTheLastValueOfARepeatedKeyAndOrdersKeys) {
  auto result = parse_json(R"({"b": 1, "a": {"x": 1}, "b": [2], "a": {"y": 2}})");
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(jtf::write_compact(*result), R"({"a":{"y":2},"b":[2]})");
}

// Only space, tab, CR and LF count as white space. A form feed after the value and a UTF-8
// no-break space before it are each refused at the byte where they stand.
TEST(ReaderWhitespace, AcceptsOnlyJsonWhiteSpaceAroundTheValue) {
  EXPECT_TRUE(parse_json(" \t\r\n{} \t\r\n"));
  EXPECT_EQ(error_of("{}\f"), "trailing characters at line 1 column 3");
  EXPECT_EQ(error_of("\xC2\xA0{}"), "expected value at line 1 column 1");
}

// -3 is stored as a signed integer and not as unsigned, while 3 is stored as unsigned; 0.5 is the
// only float.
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
