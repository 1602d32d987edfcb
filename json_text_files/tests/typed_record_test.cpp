// Typed reading from parsed JSON values.

#include <gtest/gtest.h>

#include <string>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"
#include "test_records.h"

namespace {

using jtf::Json;
using namespace testrecords;

// Parses the text and reads the record from the parsed value as an lvalue. A parse failure is
// marked as a test failure and returned as a ReadError, so callers still get an error result.
template <class R>
jtf::Result<R, jtf::ReadError> read_value(std::string_view text) {
  auto parsed = jtf::parse_json(text);
  EXPECT_TRUE(parsed) << text;
  if (!parsed) return jtf::make_unexpected(jtf::ReadError{"unparsable test input", {}});
  return jtf::read_record<R>(*parsed);
}

// Returns "ok" or the error's display text. It also reads again from a temporary parsed value, the
// moving path, and expects that read to succeed or fail with the same text.
template <class R>
std::string error_of(std::string_view text) {
  auto result = read_value<R>(text);
  const std::string error = result ? "ok" : result.error().display();
  // A value given up is read the same way, and fails the same way.
  auto given_up = jtf::read_record<R>(*jtf::parse_json(text));
  EXPECT_EQ(given_up ? "ok" : given_up.error().display(), error) << text;
  return error;
}

// record picks the type by name, and expected is either a display text or "ok".
struct ErrorCase {
  const char* label;
  const char* record;
  const char* text;
  const char* expected;
};
// Lets gtest print a parameter as its label instead of its raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

// Any record name not listed falls through to Shape.
std::string error_for(const ErrorCase& c) {
  const std::string_view record = c.record;
  if (record == "RecipeBuild") return error_of<RecipeBuild>(c.text);
  if (record == "RecipeEffect") return error_of<RecipeEffect>(c.text);
  if (record == "RecipeCore") return error_of<RecipeCore>(c.text);
  if (record == "Numbers") return error_of<Numbers>(c.text);
  return error_of<Shape>(c.text);
}

class ValueReadingErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ValueReadingErrors, ReportsTheFirstErrorWithoutPosition) {
  EXPECT_EQ(error_for(GetParam()), GetParam().expected) << GetParam().text;
}

// Arrays shorter than the required fields or longer than the field list both fail, in different
// words. Keys are case-sensitive, so "Type" leaves `type` missing, and unknown keys are ignored.
// Type errors in present entries are reported before missing fields.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValueReadingErrors,
    testing::Values(
        ErrorCase{"build_array_too_long", "RecipeBuild", "[true, true, true, true, true, true]",
                  "invalid length 6, expected fewer elements in array"},
        ErrorCase{"effect_empty_array", "RecipeEffect", "[]",
                  "invalid length 0, expected struct RecipeEffect with 1 element"},
        ErrorCase{"effect_key_case", "RecipeEffect", R"({"Type": "x", "kind": 1})", "missing field `type`"},
        ErrorCase{"build_from_text", "RecipeBuild", R"("abc")",
                  "invalid type: string \"abc\", expected struct RecipeBuild"},
        ErrorCase{"build_from_null", "RecipeBuild", "null", "invalid type: null, expected struct RecipeBuild"},
        ErrorCase{"build_from_float", "RecipeBuild", "3.0",
                  "invalid type: floating point `3.0`, expected struct RecipeBuild"},
        ErrorCase{"core_array_of_two", "RecipeCore", R"(["s", "n"])",
                  "invalid length 5, expected struct RecipeCore with 7 elements"},
        ErrorCase{"core_array_of_six", "RecipeCore", R"(["s", "n", true, 1, [], null])",
                  "invalid length 6, expected struct RecipeCore with 7 elements"},
        ErrorCase{"core_array_of_eight", "RecipeCore", R"(["s", "n", true, 1, [], null, null, 1])",
                  "invalid length 8, expected fewer elements in array"},
        ErrorCase{"core_array_name_number", "RecipeCore", R"(["s", 5])",
                  "invalid type: integer `5`, expected a string"},
        ErrorCase{"core_tags_null", "RecipeCore", R"({"schema": "s", "name": "n", "tags": null, "payload": 1})",
                  "invalid type: null, expected a sequence"},
        ErrorCase{"core_tag_number", "RecipeCore", R"({"schema": "s", "name": "n", "tags": ["a", 2], "payload": 1})",
                  "invalid type: integer `2`, expected a string"},
        ErrorCase{"core_without_payload", "RecipeCore", R"({"schema": "s", "name": "n"})", "missing field `payload`"},
        // Entries are visited in byte order of their keys; missing fields come last.
        ErrorCase{"entries_in_key_byte_order", "RecipeCore", R"({"name": 2, "enabled": "x"})",
                  "invalid type: string \"x\", expected a boolean"},
        ErrorCase{"core_key_case", "RecipeCore", R"({"Schema": "s", "name": "n", "payload": 1})",
                  "missing field `schema`"},
        ErrorCase{"core_queue_text", "RecipeCore", R"({"payload": 1, "queue": "1"})",
                  "invalid type: string \"1\", expected i64"},
        ErrorCase{"core_note_number", "RecipeCore", R"({"schema": "s", "name": "n", "payload": 1, "note": 7})",
                  "invalid type: integer `7`, expected a string"},
        ErrorCase{"shape_build_flag_text", "Shape", R"({"build": {"compile_shader": "yes"}})",
                  "invalid type: string \"yes\", expected a boolean"},
        ErrorCase{"shape_build_text", "Shape", R"({"build": "abc"})",
                  "invalid type: string \"abc\", expected struct RecipeBuild"},
        ErrorCase{"shape_effect_without_type", "Shape", R"({"effects": [{"type": "a"}, {}]})", "missing field `type`"},
        ErrorCase{"shape_effects_object", "Shape", R"({"effects": {}})", "invalid type: map, expected a sequence"},
        ErrorCase{"shape_weights_array", "Shape", R"({"weights": []})", "invalid type: sequence, expected a map"},
        ErrorCase{"shape_weight_float", "Shape", R"({"weights": {"a": 1.5}})",
                  "invalid type: floating point `1.5`, expected i64"},
        ErrorCase{"shape_range_of_one", "Shape", R"({"range": [1]})",
                  "invalid length 1, expected an array of length 2"},
        ErrorCase{"shape_range_of_three", "Shape", R"({"range": [1, 2, 3]})",
                  "invalid length 3, expected fewer elements in array"},
        ErrorCase{"shape_range_text", "Shape", R"({"range": [1, "2"]})", "invalid type: string \"2\", expected f64"}),
    jtf::testing::name_from(&ErrorCase::label));

// The i64 range ends at 9223372036854775807, and one past it is an invalid value, not an invalid
// type. Floats are refused for integer fields even when whole. "-0" parses as a float, so it is a
// type error for usize rather than a negative value.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ValueReadingErrors,
    testing::Values(
        ErrorCase{"i64_largest", "Numbers", R"({"signed_value": 9223372036854775807})", "ok"},
        ErrorCase{"i64_negative", "Numbers", R"({"signed_value": -1})", "ok"},
        ErrorCase{"i64_past_largest", "Numbers", R"({"signed_value": 9223372036854775808})",
                  "invalid value: integer `9223372036854775808`, expected i64"},
        ErrorCase{"i64_whole_float", "Numbers", R"({"signed_value": 3.0})",
                  "invalid type: floating point `3.0`, expected i64"},
        ErrorCase{"i64_fraction", "Numbers", R"({"signed_value": 3.5})",
                  "invalid type: floating point `3.5`, expected i64"},
        ErrorCase{"i64_boolean", "Numbers", R"({"signed_value": true})", "invalid type: boolean `true`, expected i64"},
        ErrorCase{"usize_largest", "Numbers", R"({"size": 18446744073709551615})", "ok"},
        ErrorCase{"usize_negative", "Numbers", R"({"size": -1})", "invalid value: integer `-1`, expected usize"},
        ErrorCase{"usize_negative_zero", "Numbers", R"({"size": -0})",
                  "invalid type: floating point `-0.0`, expected usize"},
        ErrorCase{"usize_text", "Numbers", R"({"size": "1"})", "invalid type: string \"1\", expected usize"},
        ErrorCase{"f64_null", "Numbers", R"({"ratio": null})", "invalid type: null, expected f64"},
        ErrorCase{"optional_f64_text", "Numbers", R"({"maybe": "x"})", "invalid type: string \"x\", expected f64"}),
    jtf::testing::name_from(&ErrorCase::label));

TEST(ValueReading, DefaultsFillAbsentFieldsInBothForms) {
  // An empty object and an empty array both leave every field to its declared default.
  for (const char* text : {"{}", "[]"}) {
    auto build = read_value<RecipeBuild>(text);
    ASSERT_TRUE(build) << build.error().display();
    EXPECT_TRUE(build->compile_shader && build->strict_validation && build->emit_debug_hlsl);
    EXPECT_FALSE(build->overwrite_existing || build->emit_review_report);
  }
  // Array form: positions follow the declared field order, and null in the note position gives an
  // empty optional.
  auto core = read_value<RecipeCore>(R"(["s", "n", false, 7, ["t"], {"k": [1]}, null])");
  ASSERT_TRUE(core) << core.error().display();
  EXPECT_FALSE(core->enabled);
  EXPECT_EQ(core->queue, 7);
  EXPECT_EQ(core->tags, std::vector<std::string>{"t"});
  // The payload is compared as a value against a fresh parse of the same JSON.
  EXPECT_EQ(core->payload, *jtf::parse_json(R"({"k": [1]})"));
  EXPECT_FALSE(core->note);

  // Keys may come in any order, "extra" is ignored, and a null payload is kept as a JSON null
  // rather than treated as missing.
  auto keyed = read_value<RecipeCore>(R"({"payload": null, "name": "n", "schema": "s", "extra": [1, {}]})");
  ASSERT_TRUE(keyed) << keyed.error().display();
  EXPECT_TRUE(keyed->payload.is_null());
  EXPECT_TRUE(keyed->enabled);
  EXPECT_EQ(keyed->queue, 1000);
  EXPECT_EQ(keyed->tags, std::vector<std::string>{"base"});
  EXPECT_FALSE(keyed->note);
}

TEST(ValueReading, AValueGivenUpHandsItsJsonMembersOver) {
  for (const char* text : {R"({"schema": "s", "name": "n", "payload": {"k": [1, "x"]}, "note": "a"})",
                           R"(["s", "n", true, 1, [], {"k": [1, "x"]}, "a"])"}) {
    Json value = *jtf::parse_json(text);
    // Index 5 is payload in array form. The address of the string inside the parsed value is taken
    // before the value is moved in.
    const std::string* payload_text = &(value.is_array() ? value[5] : value["payload"])["k"][1].get_ref<const std::string&>();
    // Passing an rvalue selects the reading path that may take members over from the value.
    auto core = jtf::read_record<RecipeCore>(std::move(value));
    ASSERT_TRUE(core) << core.error().display();
    EXPECT_EQ(core->payload, *jtf::parse_json(R"({"k": [1, "x"]})")) << text;
    // Taken over, not copied: the text is where it was.
    EXPECT_EQ(&core->payload["k"][1].get_ref<const std::string&>(), payload_text) << text;
    EXPECT_EQ(core->note, "a") << text;
  }
  // A note given as null reads as empty, the same as an absent one.
  auto absent = jtf::read_record<RecipeCore>(*jtf::parse_json(R"({"schema": "s", "name": "n", "payload": 2, "note": null})"));
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->note);
}

TEST(ValueReading, ConvertsIntegersForFloatFields) {
  // Integers are accepted for double fields, though the reverse is refused, as the Numbers error
  // cases show.
  auto numbers = read_value<Numbers>(R"({"ratio": 1, "maybe": -2, "size": 3})");
  ASSERT_TRUE(numbers) << numbers.error().display();
  EXPECT_EQ(numbers->ratio, 1.0);
  EXPECT_EQ(numbers->maybe, -2.0);
  EXPECT_EQ(numbers->size, 3u);
}

TEST(ValueReading, ReadsNestedRecordsListsMapsAndFixedArrays) {
  auto shape = read_value<Shape>(
      R"({"build": [false], "effects": [{"type": "a"}, ["b"]], "weights": {"x": -1, "y": 2}, "range": [0, 1.5], "outputs": {"o": 1}})");
  ASSERT_TRUE(shape) << shape.error().display();
  EXPECT_FALSE(shape->build.compile_shader);
  EXPECT_TRUE(shape->build.strict_validation);
  ASSERT_EQ(shape->effects.size(), 2u);
  EXPECT_EQ(shape->effects[1].type, "b");
  EXPECT_EQ(shape->weights.at("x"), -1);
  EXPECT_EQ(shape->range[1], 1.5);
  EXPECT_EQ(shape->outputs["o"], 1);
  // With nothing given, outputs takes its nullptr default as a JSON null, and range takes {0.0,
  // 1.0}.
  auto defaults = read_value<Shape>("{}");
  ASSERT_TRUE(defaults);
  EXPECT_TRUE(defaults->outputs.is_null());
  EXPECT_EQ(defaults->range[1], 1.0);
}

TEST(ValueReading, ARepeatedKeyInTheTextKeepsItsLastValue) {
  // The parser keeps the last of the repeated keys, so the record sees true.
  auto shape = read_value<Shape>(R"({"build": {"compile_shader": false, "compile_shader": true}})");
  ASSERT_TRUE(shape) << shape.error().display();
  EXPECT_TRUE(shape->build.compile_shader);
}

// These descriptions are the fragments that error texts embed after "invalid type: ".
TEST(DescribeValue, DescribesEachKindLikeTheErrorTexts) {
  struct Case {
    Json value;
    const char* text;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {false, "boolean `false`"},
      {18446744073709551615u, "integer `18446744073709551615`"},
      {-5, "integer `-5`"},
      {1e20, "floating point `1e20`"},
      {Json::array(), "sequence"},
      {Json::object(), "map"},
      {"a\"b\\c\td\re\nf" + std::string(1, '\0') + "\x01\x7f\xC2\xA0\xC3\xA9'\xE2\x80\x8B\xF0\x9F\x98\x80",
       "string \"a\\\"b\\\\c\\td\\re\\nf\\0\\u{1}\\u{7f}\\u{a0}\xC3\xA9'\\u{200b}\xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jtf::describe_json_value(c.value), c.text);
  // The message is "invalid type: ", the value's description, ", expected ", then the expectation
  // exactly as given.
  EXPECT_EQ(jtf::invalid_type_message(Json("x"), "a map"), "invalid type: string \"x\", expected a map");
}

}  // namespace
