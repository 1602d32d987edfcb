// Typed reading from parsed JSON values.

#include <gtest/gtest.h>

#include <string>

#include "json_text_files/typed_record.h"
#include "test_records.h"

namespace {

using jtf::Json;
using namespace testrecords;

template <class R>
jtf::Result<R, jtf::ReadError> read_value(std::string_view text) {
  auto parsed = jtf::parse_json(text);
  EXPECT_TRUE(parsed) << text;
  if (!parsed) return jtf::make_unexpected(jtf::ReadError{"unparsable test input", {}});
  return jtf::read_record<R>(*parsed);
}

template <class R>
std::string error_of(std::string_view text) {
  auto result = read_value<R>(text);
  return result ? "ok" : result.error().display();
}

struct ErrorCase {
  const char* record;
  const char* text;
  const char* expected;
};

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

INSTANTIATE_TEST_SUITE_P(
    Forms, ValueReadingErrors,
    testing::Values(
        ErrorCase{"RecipeBuild", "[true, true, true, true, true, true]",
                  "invalid length 6, expected fewer elements in array"},
        ErrorCase{"RecipeEffect", "[]", "invalid length 0, expected struct RecipeEffect with 1 element"},
        ErrorCase{"RecipeEffect", R"({"Type": "x", "kind": 1})", "missing field `type`"},
        ErrorCase{"RecipeBuild", R"("abc")", "invalid type: string \"abc\", expected struct RecipeBuild"},
        ErrorCase{"RecipeBuild", "null", "invalid type: null, expected struct RecipeBuild"},
        ErrorCase{"RecipeBuild", "3.0", "invalid type: floating point `3.0`, expected struct RecipeBuild"},
        ErrorCase{"RecipeCore", R"(["s", "n"])", "invalid length 5, expected struct RecipeCore with 7 elements"},
        ErrorCase{"RecipeCore", R"(["s", "n", true, 1, [], null])",
                  "invalid length 6, expected struct RecipeCore with 7 elements"},
        ErrorCase{"RecipeCore", R"(["s", "n", true, 1, [], null, null, 1])",
                  "invalid length 8, expected fewer elements in array"},
        ErrorCase{"RecipeCore", R"(["s", 5])", "invalid type: integer `5`, expected a string"},
        ErrorCase{"RecipeCore", R"({"schema": "s", "name": "n", "tags": null, "payload": 1})",
                  "invalid type: null, expected a sequence"},
        ErrorCase{"RecipeCore", R"({"schema": "s", "name": "n", "tags": ["a", 2], "payload": 1})",
                  "invalid type: integer `2`, expected a string"},
        ErrorCase{"RecipeCore", R"({"schema": "s", "name": "n"})", "missing field `payload`"},
        // Entries are visited in byte order of their keys; missing fields come last.
        ErrorCase{"RecipeCore", R"({"name": 2, "enabled": "x"})", "invalid type: string \"x\", expected a boolean"},
        ErrorCase{"RecipeCore", R"({"Schema": "s", "name": "n", "payload": 1})", "missing field `schema`"},
        ErrorCase{"RecipeCore", R"({"payload": 1, "queue": "1"})", "invalid type: string \"1\", expected i64"},
        ErrorCase{"RecipeCore", R"({"schema": "s", "name": "n", "payload": 1, "note": 7})",
                  "invalid type: integer `7`, expected a string"},
        ErrorCase{"Shape", R"({"build": {"compile_shader": "yes"}})", "invalid type: string \"yes\", expected a boolean"},
        ErrorCase{"Shape", R"({"build": "abc"})", "invalid type: string \"abc\", expected struct RecipeBuild"},
        ErrorCase{"Shape", R"({"effects": [{"type": "a"}, {}]})", "missing field `type`"},
        ErrorCase{"Shape", R"({"effects": {}})", "invalid type: map, expected a sequence"},
        ErrorCase{"Shape", R"({"weights": []})", "invalid type: sequence, expected a map"},
        ErrorCase{"Shape", R"({"weights": {"a": 1.5}})", "invalid type: floating point `1.5`, expected i64"},
        ErrorCase{"Shape", R"({"range": [1]})", "invalid length 1, expected an array of length 2"},
        ErrorCase{"Shape", R"({"range": [1, 2, 3]})", "invalid length 3, expected fewer elements in array"},
        ErrorCase{"Shape", R"({"range": [1, "2"]})", "invalid type: string \"2\", expected f64"}));

INSTANTIATE_TEST_SUITE_P(
    Numbers, ValueReadingErrors,
    testing::Values(
        ErrorCase{"Numbers", R"({"signed_value": 9223372036854775807})", "ok"},
        ErrorCase{"Numbers", R"({"signed_value": -1})", "ok"},
        ErrorCase{"Numbers", R"({"signed_value": 9223372036854775808})",
                  "invalid value: integer `9223372036854775808`, expected i64"},
        ErrorCase{"Numbers", R"({"signed_value": 3.0})", "invalid type: floating point `3.0`, expected i64"},
        ErrorCase{"Numbers", R"({"signed_value": 3.5})", "invalid type: floating point `3.5`, expected i64"},
        ErrorCase{"Numbers", R"({"signed_value": true})", "invalid type: boolean `true`, expected i64"},
        ErrorCase{"Numbers", R"({"size": 18446744073709551615})", "ok"},
        ErrorCase{"Numbers", R"({"size": -1})", "invalid value: integer `-1`, expected usize"},
        ErrorCase{"Numbers", R"({"size": -0})", "invalid type: floating point `-0.0`, expected usize"},
        ErrorCase{"Numbers", R"({"size": "1"})", "invalid type: string \"1\", expected usize"},
        ErrorCase{"Numbers", R"({"ratio": null})", "invalid type: null, expected f64"},
        ErrorCase{"Numbers", R"({"maybe": "x"})", "invalid type: string \"x\", expected f64"}));

TEST(ValueReading, DefaultsFillAbsentFieldsInBothForms) {
  for (const char* text : {"{}", "[]"}) {
    auto build = read_value<RecipeBuild>(text);
    ASSERT_TRUE(build) << build.error().display();
    EXPECT_TRUE(build->compile_shader && build->strict_validation && build->emit_debug_hlsl);
    EXPECT_FALSE(build->overwrite_existing || build->emit_review_report);
  }
  auto core = read_value<RecipeCore>(R"(["s", "n", false, 7, ["t"], {"k": [1]}, null])");
  ASSERT_TRUE(core) << core.error().display();
  EXPECT_FALSE(core->enabled);
  EXPECT_EQ(core->queue, 7);
  EXPECT_EQ(core->tags, std::vector<std::string>{"t"});
  EXPECT_EQ(core->payload, *jtf::parse_json(R"({"k": [1]})"));
  EXPECT_FALSE(core->note);

  auto keyed = read_value<RecipeCore>(R"({"payload": null, "name": "n", "schema": "s", "extra": [1, {}]})");
  ASSERT_TRUE(keyed) << keyed.error().display();
  EXPECT_TRUE(keyed->payload.is_null());
  EXPECT_TRUE(keyed->enabled);
  EXPECT_EQ(keyed->queue, 1000);
  EXPECT_EQ(keyed->tags, std::vector<std::string>{"base"});
  EXPECT_FALSE(keyed->note);
}

TEST(ValueReading, ConvertsIntegersForFloatFields) {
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
  auto defaults = read_value<Shape>("{}");
  ASSERT_TRUE(defaults);
  EXPECT_TRUE(defaults->outputs.is_null());
  EXPECT_EQ(defaults->range[1], 1.0);
}

TEST(ValueReading, ARepeatedKeyInTheTextKeepsItsLastValue) {
  auto shape = read_value<Shape>(R"({"build": {"compile_shader": false, "compile_shader": true}})");
  ASSERT_TRUE(shape) << shape.error().display();
  EXPECT_TRUE(shape->build.compile_shader);
}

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
  EXPECT_EQ(jtf::invalid_type_message(Json("x"), "a map"), "invalid type: string \"x\", expected a map");
}

}  // namespace
