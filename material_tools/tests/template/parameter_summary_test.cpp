/*
 * Tests summarize_parameters and its serializer, fed arrays parsed from text. The summary holds
 * three lists: exported parameters in declaration order, the declared groups with their raw name
 * lists, and grouped_exported, which walks the groups in order and then adds a trailing NoneGroup
 * for parameters that no group lists. A parameter's group is the last group with a text name that
 * lists it, else NoneGroup. Default values are filled only when requested.
 */
#include "template/parameter_summary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"

namespace {

using jtf::Json;

using jtf::testing::parse_or_fail;

// Views a parsed JSON array as a span of its elements, the form summarize_parameters takes.
std::span<const Json> elements(const Json& array) { return array.get_ref<const Json::array_t&>(); }

// Parses both texts, then summarizes and serializes in one step; defaults chooses whether
// default_value is filled.
Json summarize(std::string_view parameters, std::string_view groups, bool defaults = true) {
  const Json p = parse_or_fail(parameters);
  const Json g = parse_or_fail(groups);
  return kesto::serialize_parameters_summary(kesto::summarize_parameters(elements(p), elements(g), defaults));
}

// Collects each serialized parameter's name in order, so one comparison checks both membership and
// order.
std::vector<std::string> names_of(const Json& parameters) {
  std::vector<std::string> names;
  for (const auto& p : parameters) names.push_back(p["name"].get<std::string>());
  return names;
}

TEST(ParameterSummary, NothingDeclared) {
  // Even with nothing declared, all three keys are present as empty arrays and no NoneGroup entry
  // is added.
  EXPECT_EQ(jtf::write_compact(summarize("[]", "[]")), R"({"exported":[],"grouped_exported":[],"groups":[]})");
}

TEST(ParameterSummary, WithoutGroupsEverythingIsNoneGroup) {
  // With no groups, both parameters go into a single trailing NoneGroup entry in declaration
  // order, B then A.
  const Json summary = summarize(R"([{"Name": "B", "Type": "vector4", "Value": [1, 2]}, {"Name": "A", "Value": "t"}])",
                                 "[]");
  EXPECT_EQ(summary["groups"], Json::array());
  ASSERT_EQ(summary["grouped_exported"].size(), 1u);
  EXPECT_EQ(summary["grouped_exported"][0]["group_name"], "NoneGroup");
  EXPECT_EQ(names_of(summary["grouped_exported"][0]["parameters"]), (std::vector<std::string>{"B", "A"}));
  // A missing ExportName or Comment serializes as empty text, and the array Value is kept whole as
  // the default.
  const Json expected_first = {{"name", "B"},           {"export_name", ""}, {"type", "vector4"},
                               {"default_value", {1, 2}}, {"group", "NoneGroup"}, {"comment", ""}};
  EXPECT_EQ(summary["exported"][0], expected_first);
}

TEST(ParameterSummary, LaterGroupWinsAndEveryListingCounts) {
  // Shared is listed by First, by the unnamed group and by Last; Last comes after First and the
  // unnamed group has no name, so Last wins. Dup is declared twice and listed twice by First.
  const Json summary = summarize(
      R"([{"Name": "Shared"}, {"Name": "Dup", "Comment": "first"}, {"Name": "Dup", "Comment": "second"}, {"Name": "Loose"}])",
      R"([{"GroupName": "First", "Parameters": ["Shared", "Ghost", "Dup", "Dup"]},
          {"Parameters": ["Shared", null]},
          {"GroupName": "NoneGroup", "Parameters": []},
          {"GroupName": "Last", "Parameters": ["Shared"]}])");
  const Json& exported = summary["exported"];
  EXPECT_EQ(exported[0]["group"], "Last");
  EXPECT_EQ(exported[1]["group"], "First");
  // exported[3] is Loose, which no group lists.
  EXPECT_EQ(exported[3]["group"], "NoneGroup");

  // The groups list keeps the raw listing, including Ghost, which names no parameter, and both Dup
  // entries.
  EXPECT_EQ(summary["groups"][0]["parameter_names"], (Json{"Shared", "Ghost", "Dup", "Dup"}));
  EXPECT_EQ(summary["groups"][1]["group_name"], "");
  // The null listing is left out, so only Shared remains in the unnamed group's names.
  EXPECT_EQ(summary["groups"][1]["parameter_names"], (Json{"Shared"}));

  const Json& grouped = summary["grouped_exported"];
  // Five entries: the four declared groups in order plus the trailing NoneGroup for Loose.
  ASSERT_EQ(grouped.size(), 5u);
  // The ghost name is skipped; the duplicate name shows the later parameter, twice.
  EXPECT_EQ(names_of(grouped[0]["parameters"]), (std::vector<std::string>{"Shared", "Dup", "Dup"}));
  EXPECT_EQ(grouped[0]["parameters"][1]["comment"], "second");
  // Inside First's listing, Shared still reports its effective group, Last.
  EXPECT_EQ(grouped[0]["parameters"][0]["group"], "Last");
  // The unnamed group keeps its place, with an empty group_name.
  EXPECT_EQ(grouped[1]["group_name"], "");
  // A declared NoneGroup with an empty list stays empty; Loose is not merged into it.
  EXPECT_EQ(grouped[2]["group_name"], "NoneGroup");
  EXPECT_EQ(grouped[2]["parameters"], Json::array());
  EXPECT_EQ(grouped[3]["group_name"], "Last");
  // Parameters no group lists follow at the end, after a declared "NoneGroup".
  EXPECT_EQ(grouped[4]["group_name"], "NoneGroup");
  EXPECT_EQ(names_of(grouped[4]["parameters"]), (std::vector<std::string>{"Loose"}));
}

TEST(ParameterSummary, UnnamedGroupLeavesItsParametersInNoneGroup) {
  // GroupName 5 is not text, so this group does not assign a group to A, but A still counts as
  // listed.
  const Json summary = summarize(R"([{"Name": "A"}])", R"([{"GroupName": 5, "Parameters": ["A"]}])");
  EXPECT_EQ(summary["exported"][0]["group"], "NoneGroup");
  EXPECT_EQ(summary["groups"][0]["group_name"], "");
  // Listed by a group, so no trailing "NoneGroup" entry.
  ASSERT_EQ(summary["grouped_exported"].size(), 1u);
  EXPECT_EQ(summary["grouped_exported"][0]["group_name"], "");
}

TEST(ParameterSummary, DefaultsOnlyWhenAskedFor) {
  // The seven elements cover an array, an object, a number, a text, null, a missing Value and a
  // non-object element (42).
  const char* parameters =
      R"([{"Name": "a", "Value": [1]}, {"Name": "o", "Value": {"k": 1}}, {"Name": "n", "Value": 2.5},
          {"Name": "s", "Value": "x"}, {"Name": "z", "Value": null}, {"Name": "none"}, 42])";
  const Json with = summarize(parameters, "[]", true);
  // Json{1} must equal the parsed [1]; null, a missing Value and the non-object element all give
  // null.
  const std::vector<Json> expected = {Json{1}, Json{{"k", 1}}, Json(2.5), Json("x"), Json(), Json(), Json()};
  ASSERT_EQ(with["exported"].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(with["exported"][i]["default_value"], expected[i]) << i;

  const Json without = summarize(parameters, "[]", false);
  // With defaults off, every default_value is null whatever the Value was.
  for (const auto& p : without["exported"]) EXPECT_TRUE(p["default_value"].is_null());
}

TEST(ParameterSummary, NonObjectElementGivesEmptyTexts) {
  // The non-object element and the non-text Name and ExportName each serialize as empty text; only
  // the text Type is kept.
  const Json summary = summarize(R"(["junk", {"Name": 3, "Type": "vector4", "ExportName": ["x"]}])", "[]");
  const Json empty_entry = {{"name", ""}, {"export_name", ""}, {"type", ""},
                            {"default_value", nullptr}, {"group", "NoneGroup"}, {"comment", ""}};
  EXPECT_EQ(summary["exported"][0], empty_entry);
  EXPECT_EQ(summary["exported"][1]["type"], "vector4");
  EXPECT_EQ(summary["exported"][1]["name"], "");
  // Both elements still appear under NoneGroup, so an element is not dropped for lacking a name.
  EXPECT_EQ(summary["grouped_exported"][0]["parameters"].size(), 2u);
}

}  // namespace
