// Slot names, the slot remap with its reference rename, and the group rebuild.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"
#include "recipe_builder/seed_remap.h"

namespace kesto {
namespace {

using jtf::Json;
using jtf::testing::parse_or_fail;

// Display name "Display <id>", default 1 and group Surface unless given; tests override fields to
// see where each one lands in the seed.
RecipeParameter parameter(std::string id, std::string type, std::string group = "Surface") {
  RecipeParameter p;
  p.id = std::move(id);
  p.display_name = "Display " + p.id;
  p.type = std::move(type);
  p.default_ = 1;
  p.group = std::move(group);
  return p;
}

struct SlotNameCase {
  const char* id;
  const char* type;
  const char* name;
};
void PrintTo(const SlotNameCase& c, std::ostream* os) { *os << c.name; }

class SlotNames : public ::testing::TestWithParam<SlotNameCase> {};

// The prefix comes from the normalised type: float and Range give ScalarParam_, 2D gives Texture_,
// float2, Vector3 and Color give Vector2Param_, Vector3Param_ and Vector4Param_, anything else
// Param_; each id character outside letters, digits and underscore becomes one underscore, so "
// tint" yields a double underscore.
TEST_P(SlotNames, ClassWordAndSanitisedId) {
  EXPECT_EQ(seed_slot_name(GetParam().id, GetParam().type), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SlotNames,
    ::testing::Values(SlotNameCase{"roughness", "Range(0,1)", "ScalarParam_roughness"},
                      SlotNameCase{"albedo", "2D", "Texture_albedo"}, SlotNameCase{"env", "Cube", "Param_env"},
                      SlotNameCase{"tint", "Vector3", "Vector3Param_tint"},
                      SlotNameCase{"uv", " float2 ", "Vector2Param_uv"},
                      SlotNameCase{"base color", "Color", "Vector4Param_base_color"},
                      SlotNameCase{" tint", "float", "ScalarParam__tint"},
                      SlotNameCase{"base-color.01", "int", "Param_base_color_01"},
                      // One character, two bytes: one underscore.
                      SlotNameCase{"h\xc3\xa9llo", "float", "ScalarParam_h_llo"},
                      SlotNameCase{"", "", "Param_"}),
    jtf::testing::name_from(&SlotNameCase::name));

// The chain the rename must not follow: slot 0's new name is slot 1's old one.
TEST(SlotRemap, EveryReferenceFollowsItsOwnSlot) {
  Json document = parse_or_fail(R"({
    "TemplateParameters": [{"Name": "ScalarParam_old", "Type": "float"}, {"Name": "ScalarParam_gloss", "Type": "float"}],
    "nodes": [{"param": "ScalarParam_old"}, {"param": "ScalarParam_gloss"}]})");
  const std::vector<RecipeParameter> parameters = {parameter("gloss", "float"), parameter("rough", "float")};

  // Renames are matched against the seed's original names, so node 0 ends at ScalarParam_gloss,
  // not ScalarParam_rough; applying the pairs one after another would carry it through both.
  auto renames = remap_template_parameters(document, parameters);
  ASSERT_TRUE(renames) << renames.error().message;
  // The table maps each old slot name to its new one.
  EXPECT_EQ(*renames, (RenameTable{{"ScalarParam_gloss", "ScalarParam_rough"}, {"ScalarParam_old", "ScalarParam_gloss"}}));
  EXPECT_EQ(document["TemplateParameters"][0]["Name"], "ScalarParam_gloss");
  EXPECT_EQ(document["TemplateParameters"][1]["Name"], "ScalarParam_rough");
  EXPECT_EQ(document["nodes"], parse_or_fail(R"([{"param": "ScalarParam_gloss"}, {"param": "ScalarParam_rough"}])"));
}

TEST(SlotRemap, RewritesSlotsAndRenamesWholeSeedStrings) {
  Json document = parse_or_fail(R"({
    "TemplateParameters": [
      {"Name": "Tint", "ExportName": "Old", "Type": "float4", "Value": [0, 0, 0, 0], "Comment": "c", "Order": 2},
      {"Name": "Gloss", "Type": "float"},
      {"Name": "Spare", "Type": "float", "Value": "Tint"}],
    "nodes": [{"Tint": "Tint", "label": "TintColor", "Value": 3, "list": ["Gloss", ["Tint"]], "flag": true}]})");
  std::vector<RecipeParameter> parameters = {parameter("tint", "Color"), parameter("gloss", "Range(0,1)")};
  parameters[0].comment = "albedo";
  parameters[0].default_ = parse_or_fail(R"({"r": 1})");
  parameters[1].default_ = nullptr;
  // A recipe text that equals an old slot name is what the recipe says, not a reference.
  parameters[1].display_name = "Tint";
  parameters[1].comment = "Gloss";

  // Each paired slot takes Name from the slot name, ExportName from display_name, Value from
  // default (null included) and Comment from comment, adding keys where absent; Type and Order
  // keep the seed's values, so float stays for Range(0,1). Elsewhere only whole string values
  // equal to an old name change: object keys, "TintColor" and numbers stay, while nested arrays
  // and the unpaired slot's Value are searched.
  auto renames = remap_template_parameters(document, parameters);
  ASSERT_TRUE(renames) << renames.error().message;
  EXPECT_EQ(document, parse_or_fail(R"({
    "TemplateParameters": [
      {"Name": "Vector4Param_tint", "ExportName": "Display tint", "Type": "float4", "Value": {"r": 1},
       "Comment": "albedo", "Order": 2},
      {"Name": "ScalarParam_gloss", "ExportName": "Tint", "Type": "float", "Value": null, "Comment": "Gloss"},
      {"Name": "Spare", "Type": "float", "Value": "Vector4Param_tint"}],
    "nodes": [{"Tint": "Vector4Param_tint", "label": "TintColor", "Value": 3,
               "list": ["ScalarParam_gloss", ["Vector4Param_tint"]], "flag": true}]})"));
}

// A long list (a large seed's nodes) is renamed whole, each element as in a short one.
TEST(SlotRemap, LongListsAreRenamedWholeAndAlike) {
  // Odd nodes hold "Glass", one letter away from Gloss, and each list holds near misses of Tint,
  // so across all 5000 nodes only exact matches may change, and the key "Gloss" stays a key.
  Json nodes = Json::array();
  for (int i = 0; i < 5000; ++i) {
    nodes.push_back({{"param", i % 2 == 0 ? "Gloss" : "Glass"}, {"Gloss", i}, {"list", {"Tint", "Tin", "Tints"}}});
  }
  Json document = {{"TemplateParameters", parse_or_fail(R"([{"Name": "Gloss"}, {"Name": "Tint"}])")},
                   {"nodes", nodes},
                   {"ref", "Tint"}};
  auto renames = remap_template_parameters(document, {parameter("g", "float"), parameter("t", "float4")});
  ASSERT_TRUE(renames);
  EXPECT_EQ(document["ref"], "Vector4Param_t");
  ASSERT_EQ(document["nodes"].size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(document["nodes"][i], (Json{{"param", i % 2 == 0 ? "ScalarParam_g" : "Glass"}, {"Gloss", i},
                                          {"list", {"Vector4Param_t", "Tin", "Tints"}}}))
        << i;
  }
}

TEST(SlotRemap, LaterSlotWinsASharedOldName) {
  Json document = parse_or_fail(R"({
    "TemplateParameters": [{"Name": "P", "Type": "float"}, {"Name": "P", "Type": "float"}], "ref": "P"})");
  // Both slots share old name P; references to P take slot 1's new name, yet slot 0 still gets its
  // own new Name.
  auto renames = remap_template_parameters(document, {parameter("a", "float"), parameter("b", "float")});
  ASSERT_TRUE(renames);
  EXPECT_EQ(document["ref"], "ScalarParam_b");
  EXPECT_EQ(document["TemplateParameters"][0]["Name"], "ScalarParam_a");
}

// Pairs run only up to the shorter list: with two slots and one parameter, slot B and references
// to B stay; with no slots nothing is renamed, although a parameter is given.
TEST(SlotRemap, UnequalCountsPairOnlyTheFirstSlots) {
  Json document = parse_or_fail(R"({"TemplateParameters": [{"Name": "A"}, {"Name": "B"}], "ref": ["A", "B"]})");
  auto renames = remap_template_parameters(document, {parameter("x", "float")});
  ASSERT_TRUE(renames);
  EXPECT_EQ(document["TemplateParameters"][1], parse_or_fail(R"({"Name": "B"})"));
  EXPECT_EQ(document["ref"], parse_or_fail(R"(["ScalarParam_x", "B"])"));

  Json empty = parse_or_fail(R"({"TemplateParameters": [], "ref": "A"})");
  auto none = remap_template_parameters(empty, {parameter("x", "float")});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(empty["ref"], "A");
}

// Each of these shapes stops the remap with an InvalidInput error: TemplateParameters must be an
// array and each slot an object with a string Name.
TEST(SlotRemap, RefusesSeedsItCannotRemap) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"[]", "built template root is not an object"},
      {"{}", "seed .mtp TemplateParameters payload is missing"},
      {R"({"TemplateParameters": {"Name": "A"}})", "seed .mtp TemplateParameters payload is missing"},
      {R"({"TemplateParameters": ["A"]})", "seed template parameter slot is not an object"},
      {R"({"TemplateParameters": [{"Name": 1}]})", "seed template parameter slot is missing Name"},
      {R"({"TemplateParameters": [{"Type": "float"}]})", "seed template parameter slot is missing Name"},
  };
  for (const auto& [seed, message] : cases) {
    Json document = parse_or_fail(seed);
    auto renames = remap_template_parameters(document, {parameter("x", "float")});
    ASSERT_FALSE(renames) << seed;
    EXPECT_EQ(renames.error().kind, ToolErrorKind::InvalidInput);
    EXPECT_EQ(renames.error().message, message);
  }
}

// Only parameters and groups are set, the fields the group rebuild reads in these tests.
EffectStackRecipe recipe_with(std::vector<RecipeParameter> parameters, std::vector<RecipeGroup> groups) {
  EffectStackRecipe recipe;
  recipe.parameters = std::move(parameters);
  recipe.groups = std::move(groups);
  return recipe;
}

TEST(GroupRebuild, RecipeWithoutGroupsGetsMain) {
  Json document = parse_or_fail(R"({"GroupInfos": [{"GroupName": "Old", "Parameters": ["x"]}]})");
  // With no recipe groups every parameter goes, in order, into one Main group under its slot name,
  // whatever group it names; the seed's GroupInfos are replaced.
  ASSERT_TRUE(rebuild_group_infos(document, recipe_with({parameter("a", "float", "Nowhere"), parameter("b", "2D")}, {})));
  EXPECT_EQ(document, parse_or_fail(
                          R"({"GroupInfos": [{"GroupName": "Main", "Parameters": ["ScalarParam_a", "Texture_b"]}]})"));
}

TEST(GroupRebuild, ListedIdsThenUnplacedMembers) {
  Json document = parse_or_fail(R"({"TextureParameters": [1, 2, 3]})");
  const auto recipe = recipe_with(
      {parameter("p1", "float", "B"), parameter("p2", "float", "B"), parameter("p3", "float", "A"),
       parameter("p4", "float", "Elsewhere")},
      {RecipeGroup{"A", {"p1", "p1 ", "nope"}}, RecipeGroup{"B", {}}, RecipeGroup{"C", {"p1", "p4"}},
       RecipeGroup{"B", {}}, RecipeGroup{"D", {"x"}}});
  // Each group lists its ids that name a parameter, dropping unknown and untrimmed ones, then
  // appends parameters naming that group and not yet placed. A: p1 listed, "p1 " and nope dropped,
  // p3 appended. First B: p1 already placed, so only p2. C: p1 again, since listed ids stay even
  // when placed, then p4. Second B and D end empty, and the TextureParameters array is emptied.
  ASSERT_TRUE(rebuild_group_infos(document, recipe));
  EXPECT_EQ(document, parse_or_fail(R"({
    "GroupInfos": [
      {"GroupName": "A", "Parameters": ["ScalarParam_p1", "ScalarParam_p3"]},
      {"GroupName": "B", "Parameters": ["ScalarParam_p2"]},
      {"GroupName": "C", "Parameters": ["ScalarParam_p1", "ScalarParam_p4"]},
      {"GroupName": "B", "Parameters": []},
      {"GroupName": "D", "Parameters": []}],
    "TextureParameters": []})"));
}

// GroupInfos is written in every case, but TextureParameters is cleared only when it is an array;
// an object, a string or its absence stays as it was. A non-object root is refused.
TEST(GroupRebuild, TextureParametersOnlyEmptiedWhenAnArray) {
  for (const char* seed : {R"({})", R"({"TextureParameters": {"a": 1}})", R"({"TextureParameters": "x"})"}) {
    Json document = parse_or_fail(seed);
    ASSERT_TRUE(rebuild_group_infos(document, recipe_with({}, {})));
    document.erase("GroupInfos");
    EXPECT_EQ(document, parse_or_fail(seed));
  }
  Json array_root = Json::array();
  auto rebuilt = rebuild_group_infos(array_root, recipe_with({}, {}));
  ASSERT_FALSE(rebuilt);
  EXPECT_EQ(rebuilt.error().message, "built template root is not an object");
}

TEST(GroupRebuild, LastParameterOfAnIdNamesIt) {
  // The pair list keeps one entry per parameter, duplicates included; the rebuild instead looks
  // ids up, so the later parameter with id a gives both entries Texture_a.
  const auto pairs = collect_recipe_parameter_names({parameter("a", "float"), parameter("a", "2D")});
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"a", "ScalarParam_a"}, {"a", "Texture_a"}}));
  Json document = Json::object();
  ASSERT_TRUE(rebuild_group_infos(document, recipe_with({parameter("a", "float"), parameter("a", "2D")}, {})));
  EXPECT_EQ(document["GroupInfos"][0]["Parameters"], parse_or_fail(R"(["Texture_a", "Texture_a"])"));
}

}  // namespace
}  // namespace kesto
