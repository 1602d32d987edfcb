/*
 * Tests how TemplateRemovals become a JSON Patch and how they are applied directly to a document.
 * patch_for_removals must order its remove operations so that each index still names the intended
 * element when the operations run one after another. apply_template_removals must produce the same
 * document as that step-by-step patch. remove_array_indices and apply_template_removals are also
 * checked against indices out of range and arrays whose shape changed after the analysis.
 */
#include "optimizer/template_patch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"
#include "json_text_files/typed_record.h"
#include "optimizer/template_optimizer.h"

namespace kesto {
namespace {

using jtf::Json;

// Also asserts that every operation is a remove, so each test only needs to compare the paths in
// order.
std::vector<std::string> paths_of(const JsonPatch& patch) {
  std::vector<std::string> paths;
  for (const auto& operation : patch.operations) {
    EXPECT_EQ(operation.op, "remove");
    paths.push_back(operation.path);
  }
  return paths;
}

// Connections 1 and 4 inactive, parameter 2 dead, group 0 emptied, elements 0
// and 2 of group 3 marked: the case where the order of the runs matters.
constexpr std::string_view kMixedRemovals = R"({
  "nodes": [
    {"id": "m", "name": "Main", "property": [{"Name": "ShadingModel", "Value": "Phong"}]},
    {"id": "p", "property": [{"Name": "uid", "Value": "P0"}, {"Name": "uid", "Value": "P1"},
                             {"Name": "uid", "Value": "P3"}]}
  ],
  "connections": [
    {"inputnodeid": "m", "inputslot": "Diffuse"},
    {"inputnodeid": "m", "inputslot": "BloomColor"},
    {"inputnodeid": "m", "inputslot": "Normal"},
    {"inputnodeid": "m", "inputslot": "Opacity"},
    {"inputnodeid": "m", "inputslot": "FinalColor"}
  ],
  "TemplateParameters": [{"Name": "P0"}, {"Name": "P1"}, {"Name": "Dead"}, {"Name": "P3"}],
  "GroupInfos": [
    {"GroupName": "G0", "Parameters": ["Dead", "Gone"]},
    {"GroupName": "G1", "Parameters": ["P0"]},
    {"GroupName": "G2", "Parameters": ["P1"]},
    {"GroupName": "G3", "Parameters": ["Dead", "P3", "Gone", "P1"]}
  ],
  "Shader": {"SupportedRenderPass": ["Forward"]}
})";

// The default goals run every analysis. For Phong in Forward, BloomColor and FinalColor are
// inactive. "Dead" has no uid on any node. G0 holds only Dead and the unknown Gone, so it is
// emptied. In G3 those same two names sit at elements 0 and 2.
TEST(TemplatePatch, OperationsApplyInSequenceLikeApply) {
  const Json loaded = jtf::testing::parse_or_fail(kMixedRemovals);
  const TemplateAnalysis analysis = analyze_template(loaded, resolve_goal_set({}));
  const TemplateRemovals& removals = analysis.removals;
  EXPECT_EQ(removals.connections, (std::set<std::size_t>{1, 4}));
  EXPECT_EQ(removals.dead_parameters, (std::set<std::size_t>{2}));
  EXPECT_EQ(removals.emptied_groups, (std::set<std::size_t>{0}));
  EXPECT_EQ(removals.group_elements, (std::map<std::size_t, std::set<std::size_t>>{{3, {0, 2}}}));

  const JsonPatch patch = patch_for_removals(removals);
  // Within each array, indices go from largest to smallest, and groups are removed after their
  // elements. Removing /GroupInfos/0 first would shift G3 to index 2, so
  // /GroupInfos/3/Parameters/... would then miss it.
  EXPECT_EQ(paths_of(patch), (std::vector<std::string>{"/connections/4", "/connections/1", "/TemplateParameters/2",
                                                       "/GroupInfos/3/Parameters/2", "/GroupInfos/3/Parameters/0",
                                                       "/GroupInfos/0"}));

  Json applied = loaded;
  ASSERT_TRUE(apply_template_removals(applied, removals).has_value());
  EXPECT_EQ(applied["GroupInfos"], jtf::testing::parse_or_fail(R"([
    {"GroupName": "G1", "Parameters": ["P0"]},
    {"GroupName": "G2", "Parameters": ["P1"]},
    {"GroupName": "G3", "Parameters": ["P3", "P1"]}])"));

  // A JSON Patch is applied one operation after the other.
  Json in_sequence = loaded;
  // Each operation is applied as a one-operation patch, so an exception is reported with the path
  // of the operation that failed.
  for (const auto& operation : patch.operations) {
    const Json one = Json::array({jtf::to_json_value(operation)});
    try {
      in_sequence = in_sequence.patch(one);
    } catch (const Json::exception& error) {
      FAIL() << operation.path << ": " << error.what();
    }
  }
  EXPECT_EQ(in_sequence, applied);
}

// Sets store their indices sorted, so the input order {0, 7, 3} has no effect. Group elements are
// walked in ascending group order but removed in descending index order within a group. That order
// is harmless because removing an element never shifts group indices. Emptied groups come last and
// in descending order, so group 5 loses its element before the group itself goes.
TEST(TemplatePatch, RunsFromLargestIndexDownAndEmptiedGroupsLast) {
  TemplateRemovals removals;
  removals.connections = {0, 7, 3};
  removals.dead_parameters = {10, 2};
  removals.emptied_groups = {1, 5};
  removals.group_elements = {{4, {0, 9}}, {0, {1}}, {5, {2}}};
  EXPECT_EQ(paths_of(patch_for_removals(removals)),
            (std::vector<std::string>{"/connections/7", "/connections/3", "/connections/0", "/TemplateParameters/10",
                                      "/TemplateParameters/2", "/GroupInfos/0/Parameters/1",
                                      "/GroupInfos/4/Parameters/9", "/GroupInfos/4/Parameters/0", "/GroupInfos/5",
                                      "/GroupInfos/1"}));
  EXPECT_TRUE(patch_for_removals(TemplateRemovals{}).operations.empty());
}

TEST(RemoveArrayIndices, TargetsAndBounds) {
  Json array = jtf::testing::parse_or_fail(R"(["a", "b", "c", "d"])");
  // Removing indices 0 and 2 from a, b, c, d leaves b and d. Each removal targets an element of
  // the original array, not of the already shortened one.
  ASSERT_TRUE(remove_array_indices(&array, {0, 2}).has_value());
  EXPECT_EQ(array, jtf::testing::parse_or_fail(R"(["b", "d"])"));

  // On the second call, index 2 is past the new length of 2, so the call fails and the array is
  // left exactly as it was.
  auto out_of_range = remove_array_indices(&array, {0, 2});
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error().kind, ToolErrorKind::InvalidInput);
  EXPECT_EQ(out_of_range.error().message, "optimizer attempted to remove index 2 from array of length 2");
  EXPECT_EQ(array, jtf::testing::parse_or_fail(R"(["b", "d"])"));

  Json object = jtf::testing::parse_or_fail(R"({"0": 1})");
  // An object and a null pointer are not arrays, so the call succeeds and changes nothing.
  EXPECT_TRUE(remove_array_indices(&object, {0}).has_value());
  EXPECT_EQ(object.size(), 1u);
  EXPECT_TRUE(remove_array_indices(nullptr, {0}).has_value());
}

TEST(ApplyTemplateRemovals, ArraysThatChangedShapeSinceTheAnalysis) {
  TemplateRemovals removals;
  // Group 0 loses "a", group 1 is a string and is passed over, and group 9 is past the end and is
  // ignored. Emptied group 2 is removed, while group 7 is past the end and is skipped. The
  // connections member is an object, so it is left alone.
  removals.group_elements = {{0, {0}}, {1, {0}}, {9, {0}}};
  removals.emptied_groups = {2, 7};

  // A group that is not an object and indices past the end are passed over.
  Json root = jtf::testing::parse_or_fail(
      R"({"GroupInfos": [{"Parameters": ["a", "b"]}, "not a group", {"Parameters": []}], "connections": {}})");
  ASSERT_TRUE(apply_template_removals(root, removals).has_value());
  EXPECT_EQ(root["GroupInfos"], jtf::testing::parse_or_fail(R"([{"Parameters": ["b"]}, "not a group"])"));

  // A missing member is nothing to remove from; a short array is an error.
  Json no_arrays = jtf::testing::parse_or_fail(R"({"GroupInfos": {}})");
  EXPECT_TRUE(apply_template_removals(no_arrays, removals).has_value());
  // Unlike group indices past the end, a connection index past the end is an error, as the message
  // shows.
  removals.connections = {3};
  Json short_connections = jtf::testing::parse_or_fail(R"({"connections": [1]})");
  auto failed = apply_template_removals(short_connections, removals);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "optimizer attempted to remove index 3 from array of length 1");
}

}  // namespace
}  // namespace kesto
