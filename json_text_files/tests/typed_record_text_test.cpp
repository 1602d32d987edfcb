// Typed reading straight from JSON text: document order, duplicate keys,
// well-formed skipped values, closing-bracket errors and positions.

#include <gtest/gtest.h>

#include <string>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"
#include "json_text_files/files.h"
#include "test_records.h"

namespace {

using jtf::Json;
using namespace testrecords;

// The range is a fixed two-element array; the fixture test below reads both of its slots, range[0]
// and range[1].
struct PassRecord {
  std::string name;
  std::array<double, 2> range{};
};

// The duplicate-key test relies on "format" being a declared field, so that its second occurrence
// in the text is reported. "passes" falls back to an empty vector.
struct PackageRecord {
  std::string format;
  std::string name;
  std::vector<PassRecord> passes;
};

}  // namespace

// This sits outside the anonymous namespace because an explicit specialization of jtf::RecordDecl
// must be declared in a namespace that encloses jtf. The global namespace does; the anonymous one
// does not.
template <>
struct jtf::RecordDecl<PassRecord> {
  static constexpr std::string_view name = "PassRecord";
  static const std::vector<FieldDesc<PassRecord>>& fields() {
    // The function-local static is built once, on the first call, with initialization that C++11
    // makes thread-safe. The reference returned stays valid for the whole program.
    static const std::vector<FieldDesc<PassRecord>> f = {
        required_field("name", &PassRecord::name),
        required_field("range", &PassRecord::range),
    };
    return f;
  }
};

template <>
struct jtf::RecordDecl<PackageRecord> {
  static constexpr std::string_view name = "PackageRecord";
  static const std::vector<FieldDesc<PackageRecord>>& fields() {
    static const std::vector<FieldDesc<PackageRecord>> f = {
        required_field("format", &PackageRecord::format),
        required_field("name", &PackageRecord::name),
        defaulted_field("passes", &PackageRecord::passes, std::vector<PassRecord>{}),
    };
    return f;
  }
};

namespace {

// Turns each result into one string: "ok" on success, otherwise the error's display text with its
// line and column. A case then checks the message and the position in a single comparison.
template <class R>
std::string outcome(std::string_view text) {
  auto result = jtf::read_record_from_text<R>(text);
  return result ? "ok" : result.error().display();
}

// The record type is named by a string, because a parameter value cannot carry a type. The
// expected field holds either the full displayed error or "ok".
struct TextCase {
  const char* label;
  const char* record;
  std::string text;
  const char* expected;
};
// Lets googletest print a case by its label instead of dumping its bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

// Each known name selects its template instantiation. Any other name, including a misspelled one,
// falls through to Shape.
std::string outcome_for(const TextCase& c) {
  const std::string_view record = c.record;
  if (record == "RecipeBuild") return outcome<RecipeBuild>(c.text);
  if (record == "RecipeEffect") return outcome<RecipeEffect>(c.text);
  if (record == "RecipeCore") return outcome<RecipeCore>(c.text);
  if (record == "Numbers") return outcome<Numbers>(c.text);
  return outcome<Shape>(c.text);
}

class TextReadingErrors : public testing::TestWithParam<TextCase> {};

TEST_P(TextReadingErrors, ReportsTheErrorWithTheReadersPosition) {
  // Streaming the input text means a failure shows which JSON document produced the mismatch.
  EXPECT_EQ(outcome_for(GetParam()), GetParam().expected) << GetParam().text;
}

// The column is that of the last character read. With `{"type": "a", "type": "b"}`, column 20 is
// the second key's closing quote. With a space before the colon it becomes 21. For an extra array
// element, the column is the element's first character: `["a", "b"]` reports column 7, the quote
// of "b". Five booleans read a RecipeBuild and a sixth is trailing, so its positional form has
// five slots. Empty text reports column 0, since nothing was read.
INSTANTIATE_TEST_SUITE_P(
    Records, TextReadingErrors,
    testing::Values(
        TextCase{"duplicate_key", "RecipeEffect", R"({"type": "a", "type": "b"})",
                 "duplicate field `type` at line 1 column 20"},
        TextCase{"duplicate_key_spaced_colon", "RecipeEffect", R"({"type": "a", "type" : "b"})",
                 "duplicate field `type` at line 1 column 21"},
        TextCase{"duplicate_key_in_core", "RecipeCore", R"({"schema": "s", "name": "n", "payload": 1, "payload": 2})",
                 "duplicate field `payload` at line 1 column 52"},
        TextCase{"effect_empty_array", "RecipeEffect", "[]",
                 "invalid length 0, expected struct RecipeEffect with 1 element at line 1 column 2"},
        TextCase{"effect_array_too_long", "RecipeEffect", R"(["a", "b"])", "trailing characters at line 1 column 7"},
        TextCase{"effect_array_trailing_comma", "RecipeEffect", R"(["a",])", "trailing comma at line 1 column 6"},
        TextCase{"effect_without_type", "RecipeEffect", "{}", "missing field `type` at line 1 column 2"},
        TextCase{"effect_trailing_text", "RecipeEffect", R"({"type": "a"} x)",
                 "trailing characters at line 1 column 15"},
        TextCase{"effect_open_object", "RecipeEffect", R"({"type": "a")",
                 "EOF while parsing an object at line 1 column 12"},
        TextCase{"effect_without_colon", "RecipeEffect", R"({"type" "a"})", "expected `:` at line 1 column 9"},
        TextCase{"effect_from_number", "RecipeEffect", "5",
                 "invalid type: integer `5`, expected struct RecipeEffect at line 1 column 1"},
        TextCase{"build_from_text", "RecipeBuild", R"("abc")",
                 "invalid type: string \"abc\", expected struct RecipeBuild at line 1 column 5"},
        TextCase{"build_from_null", "RecipeBuild", "null",
                 "invalid type: null, expected struct RecipeBuild at line 1 column 4"},
        TextCase{"build_empty_text", "RecipeBuild", "", "EOF while parsing a value at line 1 column 0"},
        TextCase{"build_array_of_five", "RecipeBuild", "[true, true, true, true, true]", "ok"},
        TextCase{"build_array_of_six", "RecipeBuild", "[true, true, true, true, true, true]",
                 "trailing characters at line 1 column 32"},
        TextCase{"core_array_of_two", "RecipeCore", R"(["s", "n"])",
                 "invalid length 5, expected struct RecipeCore with 7 elements at line 1 column 10"},
        TextCase{"core_array_of_six", "RecipeCore", R"(["s", "n", true, 1, [], null])",
                 "invalid length 6, expected struct RecipeCore with 7 elements at line 1 column 29"},
        TextCase{"core_null_note", "RecipeCore", R"({"schema": "s", "name": "n", "payload": 1, "note": null})", "ok"}),
    jtf::testing::name_from(&TextCase::label));

// A scalar of the wrong kind is reported at its last character. In `{"type": 5}` that is column
// 10. On line two of the boolean case, two spaces, "type", the colon and a space put the "e" of
// true at column 14. Sequences and maps are reported at their opening bracket, column 9.
// 9223372036854775808 is one past the largest i64. A duplicate key inside the weights map is
// accepted, unlike a duplicate record field.
INSTANTIATE_TEST_SUITE_P(
    Values, TextReadingErrors,
    testing::Values(
        TextCase{"type_number", "RecipeEffect", R"({"type": 5})",
                 "invalid type: integer `5`, expected a string at line 1 column 10"},
        TextCase{"type_array", "RecipeEffect", R"({"type": [1]})",
                 "invalid type: sequence, expected a string at line 1 column 9"},
        TextCase{"type_object", "RecipeEffect", R"({"type": {}})",
                 "invalid type: map, expected a string at line 1 column 9"},
        TextCase{"type_boolean_on_line_two", "RecipeEffect", "{\n  \"type\": true\n}",
                 "invalid type: boolean `true`, expected a string at line 2 column 14"},
        TextCase{"build_flag_text", "RecipeBuild", R"([true, "x"])",
                 "invalid type: string \"x\", expected a boolean at line 1 column 10"},
        TextCase{"core_queue_past_i64", "RecipeCore", R"(["s", "n", true, 9223372036854775808])",
                 "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 36"},
        TextCase{"usize_negative", "Numbers", R"({"size": -1})",
                 "invalid value: integer `-1`, expected usize at line 1 column 11"},
        TextCase{"i64_fraction", "Numbers", R"({"signed_value": 1.5})",
                 "invalid type: floating point `1.5`, expected i64 at line 1 column 20"},
        TextCase{"cut_null", "Numbers", R"({"maybe": nul})", "expected ident at line 1 column 14"},
        TextCase{"f64_past_double", "Numbers", R"({"ratio": 1e999})", "number out of range at line 1 column 15"},
        TextCase{"shape_build_flag_text", "Shape", R"({"build": {"compile_shader": "yes"}})",
                 "invalid type: string \"yes\", expected a boolean at line 1 column 34"},
        TextCase{"shape_effect_without_type", "Shape", R"({"effects": [{"type": "a"}, {}]})",
                 "missing field `type` at line 1 column 30"},
        TextCase{"shape_range_of_one", "Shape", R"({"range": [1]})",
                 "invalid length 1, expected an array of length 2 at line 1 column 13"},
        TextCase{"shape_range_of_three", "Shape", R"({"range": [1, 2, 3]})", "trailing characters at line 1 column 18"},
        TextCase{"shape_duplicate_weight_key", "Shape", R"({"weights": {"a": 1, "a": 2}})", "ok"}),
    jtf::testing::name_from(&TextCase::label));

// Values under unknown keys are skipped, but their syntax is still checked. In the trailing-comma
// case with no "type" key, the syntax error wins over the missing field because it is met before
// the object closes.
INSTANTIATE_TEST_SUITE_P(
    SkippedKeys, TextReadingErrors,
    testing::Values(
        TextCase{"skipped_deep_value", "RecipeEffect",
                 R"({"extra": {"deep": [1, 2.5e3, -0, "\uD83D\uDE00", null, {}]}, "type": "x"})", "ok"},
        TextCase{"skipped_trailing_comma", "RecipeEffect", R"({"zzz": [1,}, "type": "a"})",
                 "expected value at line 1 column 12"},
        TextCase{"skipped_leading_zero", "RecipeEffect", R"({"zzz": 01, "type": "a"})",
                 "invalid number at line 1 column 10"},
        TextCase{"skipped_object_without_colon", "RecipeEffect", R"({"zzz": {"a" 1}, "type": "a"})",
                 "expected `:` at line 1 column 14"},
        TextCase{"skipped_unknown_escape", "RecipeEffect", R"({"zzz": "a\qb", "type": "a"})",
                 "invalid escape at line 1 column 12"},
        // A skipped value fails exactly where and as the JSON reader fails.
        TextCase{"skipped_list_trailing_comma", "RecipeEffect", R"({"zz":[1,]})", "trailing comma at line 1 column 10"},
        TextCase{"skipped_past_double", "RecipeEffect", R"({"zz": 1e400, "type": "a"})",
                 "number out of range at line 1 column 12"}),
    jtf::testing::name_from(&TextCase::label));

// ASSERT_FALSE first proves that parse_json rejects each value. The typed read must then give
// exactly the same display text, message and position alike.
TEST(TextReading, SkippedValuesAreJudgedByTheJsonReader) {
  for (const std::string value : {"[1,]", "{\"a\":1,}", "1e400", "-", "\"\\uD800\"", "[[[1]]", "tru"}) {
    const std::string text = R"({"zz": )" + value + R"(, "type": "a"})";
    auto parsed = jtf::parse_json(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(outcome<RecipeEffect>(text), parsed.error().display()) << text;
  }
}

// The head `{"outputs": ` is 12 characters and one nesting level. With 126 arrays below it the
// read succeeds; with 127 it fails. The error column, 139, is the 127th opening bracket (12 +
// 127).
TEST(TextReading, NestingCountsTheRecordsOwnLevels) {
  const std::string head = R"({"outputs": )";
  const std::string ok_payload = std::string(126, '[') + std::string(126, ']');
  EXPECT_EQ(outcome<Shape>(head + ok_payload + "}"), "ok");
  const std::string deep_payload = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(outcome<Shape>(head + deep_payload + "}"), "recursion limit exceeded at line 1 column 139");
}

// A positional RecipeCore takes seven elements here. Its payload keeps arbitrary JSON that
// compares equal to parse_json of the same text, and the last element fills note.
TEST(TextReading, ReadsAWholeDocumentInDocumentOrder) {
  auto text = jtf::read_utf8_file(std::string(JSON_CORE_FIXTURES_DIR) + "/package.msfc");
  ASSERT_TRUE(text) << text.error();
  auto package = jtf::read_record_from_text<PackageRecord>(*text);
  ASSERT_TRUE(package) << package.error().display();
  EXPECT_EQ(package->name, "rock");
  ASSERT_EQ(package->passes.size(), 2u);
  EXPECT_EQ(package->passes[0].range[1], 1.0);
  EXPECT_EQ(package->passes[1].name, "Bloom");
  EXPECT_EQ(package->passes[1].range[0], 0.5);

  auto core = jtf::read_record_from_text<RecipeCore>(R"(["s", "n", false, -3, ["a"], {"x": [1.5]}, "note"])");
  ASSERT_TRUE(core) << core.error().display();
  EXPECT_EQ(core->queue, -3);
  EXPECT_EQ(core->payload, *jtf::parse_json(R"({"x": [1.5]})"));
  EXPECT_EQ(core->note, "note");
}

// Typed reading from text rejects a repeated record key, even though reading the parsed value
// succeeds. message carries no position; display() appends " at line L column C".
TEST(TextReading, ARepeatedKeyFailsOnItsSecondLine) {
  auto text = jtf::read_utf8_file(std::string(JSON_CORE_FIXTURES_DIR) + "/duplicate_format.msfc");
  ASSERT_TRUE(text) << text.error();
  auto package = jtf::read_record_from_text<PackageRecord>(*text);
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().message, "duplicate field `format`");
  EXPECT_EQ(package.error().display(), "duplicate field `format` at line 4 column 10");
  // The parsed value keeps the later entry instead.
  auto value = jtf::parse_json(*text);
  ASSERT_TRUE(value);
  EXPECT_TRUE(jtf::read_record<PackageRecord>(*value));
}

TEST(TextReading, SyntaxErrorsAreTheReadersOwn) {
  // A leading byte-order mark is not skipped: its first byte, at column 1, is where a value was
  // expected.
  EXPECT_EQ(outcome<RecipeEffect>("\xEF\xBB\xBF{}"), "expected value at line 1 column 1");
  // The raw string holds a backslash followed by "x", which is not a JSON escape; column 13 is the
  // "x".
  EXPECT_EQ(outcome<RecipeEffect>(R"({"type": "a\x01"})"), "invalid escape at line 1 column 13");
  // This ordinary literal holds a real 0x01 byte at column 12, so the error is the
  // control-character one instead.
  EXPECT_EQ(outcome<RecipeEffect>("{\"type\": \"a\x01\"}"),
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12");
}

}  // namespace
