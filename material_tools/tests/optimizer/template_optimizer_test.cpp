/*
 * Tests the template optimizer as a whole and one analysis at a time. Fixtures are read from the
 * KESTO_OPTIMIZER_FIXTURES folder, and each document is parsed and passed to analyze_template
 * together with the goal set that resolve_goal_set builds. Findings are reduced to their codes or
 * messages so that tests compare plain string lists. The tests cover the full result for a
 * fixture, rejection of a root that is not an object, how goal strings are normalized and which
 * analyses they switch on, and the findings and removals of the pass-input, variant-count and
 * dead-parameter analyses. They also check the render-pass family table.
 */
#include "optimizer/template_optimizer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"

namespace kesto {
namespace {

using jtf::Json;

// A failed read is recorded as a failed expectation and returns an empty string, so the test goes
// on and fails at its comparison rather than stopping here.
std::string fixture_text(const std::string& name) {
  auto text = jtf::read_utf8_file(std::string(KESTO_OPTIMIZER_FIXTURES) + "/" + name);
  EXPECT_TRUE(text.has_value()) << name;
  return text ? std::move(*text) : std::string();
}

// An empty goal list is not "run nothing": resolve_goal_set turns it into all three default goals,
// as the first GoalCase shows.
TemplateAnalysis analyze(std::string_view document, const std::vector<std::string>& goals = {}) {
  return analyze_template(jtf::testing::parse_or_fail(document), resolve_goal_set(goals));
}

std::vector<std::string> codes_of(const std::vector<OptimizerFinding>& findings) {
  std::vector<std::string> codes;
  for (const auto& finding : findings) codes.push_back(finding.code);
  return codes;
}

std::vector<std::string> messages_of(const std::vector<OptimizerFinding>& findings) {
  std::vector<std::string> messages;
  for (const auto& finding : findings) messages.push_back(finding.message);
  return messages;
}

// The serialized result, findings and patch together, must equal the expected fixture exactly, so
// both the finding order and the patch operation order are checked. On a mismatch, the written
// JSON is printed pretty for comparison.
TEST(OptimizeTemplate, EveryFindingCodeInItsOrderWithThePatch) {
  OptimizeTemplateArgs args;
  args.template_content = fixture_text("all_codes.mtp");
  auto result = optimize_template(args);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  auto written = serialize_optimize_template_result(*result);
  ASSERT_TRUE(written.has_value());
  const Json expected = jtf::testing::parse_or_fail(fixture_text("all_codes.expected.json"));
  EXPECT_EQ(*written, expected) << jtf::write_pretty(*written);
}

// Only the root's type is checked here. An array root is InvalidInput, while an empty object is a
// valid template that yields neither findings nor patch operations.
TEST(OptimizeTemplate, RootMustBeAnObject) {
  OptimizeTemplateArgs args;
  args.template_content = "[1, 2]";
  auto result = optimize_template(args);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ToolErrorKind::InvalidInput);
  EXPECT_EQ(result.error().message, ".mtp root is not an object");

  args.template_content = "{}";
  auto empty = optimize_template(args);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->findings.empty());
  EXPECT_TRUE(empty->patch.operations.empty());
}

// goals is what the caller passes, goal_set is the sorted set expected from resolve_goal_set, and
// codes lists the findings expected when the fixture is analyzed with those goals.
struct GoalCase {
  std::vector<std::string> goals;
  std::vector<std::string> goal_set;
  std::vector<std::string> codes;
};

TEST(OptimizerGoals, SetAndAnalysesThatRun) {
  const std::string document = fixture_text("all_codes.mtp");
  // The fixture's findings in the order the analyses report them: pass inputs first, then variant
  // breadth, then parameters and groups. This order differs from the sorted goal-set order.
  const std::vector<std::string> all_codes = {
      "inactive.pass_input", "inactive.pass_input",          "variant.material_usage_broad",
      "variant.render_pass_broad", "dead.parameter",         "dead.parameter",
      "dangling.parameter_group_ref", "empty.parameter_group"};
  // The remove_dead_parameters analysis also reports dangling group references and empty groups,
  // so all four of these codes come from that one goal.
  const std::vector<std::string> dead_codes = {"dead.parameter", "dead.parameter", "dangling.parameter_group_ref",
                                               "empty.parameter_group"};
  // Goal strings are trimmed of whitespace, including the ideographic space, and duplicates
  // collapse. Blank strings are dropped. Matching is case-sensitive: "Tidy" and
  // "Remove_Dead_Parameters" are kept in the set but switch on no analysis. Byte order puts "Tidy"
  // before "remove_dead_parameters", because uppercase letters sort first.
  const std::vector<GoalCase> cases = {
      {{}, {"reduce_variant_count", "remove_dead_parameters", "trim_unused_pass_inputs"}, all_codes},
      {default_optimize_goals(), {"reduce_variant_count", "remove_dead_parameters", "trim_unused_pass_inputs"},
       all_codes},
      // Given order never changes the order of the analyses.
      {{"remove_dead_parameters", "reduce_variant_count", "trim_unused_pass_inputs"},
       {"reduce_variant_count", "remove_dead_parameters", "trim_unused_pass_inputs"},
       all_codes},
      {{" remove_dead_parameters\t", "remove_dead_parameters", "Tidy", "\u3000remove_dead_parameters"},
       {"Tidy", "remove_dead_parameters"},
       dead_codes},
      {{"", "  ", "\n"}, {}, {}},
      {{"Remove_Dead_Parameters"}, {"Remove_Dead_Parameters"}, {}},
      {{"reduce_variant_count"}, {"reduce_variant_count"}, {"variant.material_usage_broad", "variant.render_pass_broad"}},
  };
  for (const auto& test : cases) {
    // A std::set iterates in sorted order, so the copied vector is compared in that order and not
    // in the order the goals were given.
    const std::set<std::string> goal_set = resolve_goal_set(test.goals);
    EXPECT_EQ(std::vector<std::string>(goal_set.begin(), goal_set.end()), test.goal_set);
    EXPECT_EQ(codes_of(analyze(document, test.goals).findings), test.codes);
  }
}

// removed_connections holds indices into the document's connections array. Entries that are not
// connections still take up an index.
struct MessageCase {
  const char* name;
  const char* document;
  std::vector<std::string> messages;
  std::set<std::size_t> removed_connections;
};

// The Main node is found by the name "Main" or, as in the last case, by a description whose
// ExpressionType is MaterialExpression. Without an id, or with an empty id, no connection can
// target it, so nothing is flagged. With no SupportedRenderPass the passes default to Forward.
// Passes that have no family leave no slot active, so every authored slot is flagged. A shading
// model that is not a string reads as Unknown. The surface's model overrides Main's property.
// Connections whose inputnodeid is not the Main id as a string, and array entries that are not
// objects, are skipped. Each connection into an inactive slot gets its own finding: in the last
// case indices 0 and 3, while BloomColor stays active because a Bloom pass is supported.
TEST(TrimUnusedPassInputs, ActiveSlotsAndMessages) {
  const std::vector<MessageCase> cases = {
      {"main node without an id",
       R"({"nodes": [{"name": "Main"}], "connections": [{"inputnodeid": "", "inputslot": "BloomColor"}]})",
       {},
       {}},
      {"main node with an empty id",
       R"({"nodes": [{"name": "Main", "id": ""}], "connections": [{"inputnodeid": "", "inputslot": "X"}]})",
       {},
       {}},
      {"no pass list renders Forward only",
       R"({"nodes": [{"name": "Main", "id": "m"}], "Shader": {"MaterialSurface": {"ShadingModel": "Phong"}},
           "connections": [{"inputnodeid": "m", "inputslot": "Diffuse"}, {"inputnodeid": "m", "inputslot": "BloomColor"}]})",
       {"Main.BloomColor is authored but inactive for shading model Phong across supported passes Forward."},
       {1}},
      {"passes without a family leave nothing active",
       R"({"nodes": [{"name": "Main", "id": "m"}],
           "Shader": {"SupportedRenderPass": ["Custom", 3], "MaterialSurface": {"ShadingModel": "Phong"}},
           "connections": [{"inputnodeid": "m", "inputslot": "Diffuse"}]})",
       {"Main.Diffuse is authored but inactive for shading model Phong across supported passes Custom."},
       {0}},
      {"no shading model anywhere",
       R"({"nodes": [{"name": "Main", "id": "m", "property": [{"Name": "ShadingModel", "Value": 2}]}],
           "connections": [{"inputnodeid": "m", "inputslot": "Diffuse"}]})",
       {"Main.Diffuse is authored but inactive for shading model Unknown across supported passes Forward."},
       {0}},
      {"the surface's shading model wins over the Main property",
       R"({"nodes": [{"name": "Main", "id": "m", "property": [{"Name": "ShadingModel", "Value": "Phong"}]}],
           "Shader": {"MaterialSurface": {"ShadingModel": "Unlit"}},
           "connections": [{"inputnodeid": "m", "inputslot": "FinalColor"}, {"inputnodeid": "m", "inputslot": "漫反射"}]})",
       {"Main.Diffuse is authored but inactive for shading model Unlit across supported passes Forward."},
       {1}},
      {"two connections into one inactive slot, other targets skipped",
       R"({"nodes": [1, {"id": "m", "description": {"ExpressionType": "MaterialExpression"}, "property":
             [{"Name": "ShadingModel", "Value": "Phong"}]}],
           "Shader": {"SupportedRenderPass": ["Bloom", "Forward"]},
           "connections": [{"inputnodeid": "m", "inputslot": "Mask"}, {"inputnodeid": "other", "inputslot": "Mask"},
                           {"inputnodeid": ["m"], "inputslot": "Mask"}, {"inputnodeid": "m", "inputslot": "Mask"},
                           {"inputnodeid": "m", "inputslot": "BloomColor"}, "m"]})",
       {"Main.Mask is authored but inactive for shading model Phong across supported passes Bloom, Forward.",
        "Main.Mask is authored but inactive for shading model Phong across supported passes Bloom, Forward."},
       {0, 3}},
  };
  for (const auto& test : cases) {
    // Only the trim goal is set, so every finding and removal here comes from that one analysis.
    const TemplateAnalysis analysis = analyze(test.document, {"trim_unused_pass_inputs"});
    EXPECT_EQ(messages_of(analysis.findings), test.messages) << test.name;
    EXPECT_EQ(analysis.removals.connections, test.removed_connections) << test.name;
  }
}

// More than one material usage gives a finding. Entries that are not strings are skipped, but
// repeats still count, so ["A", 1, "A"] gives 2. More than one distinct render-pass family also
// gives a finding, with the families sorted by byte. Forward and TransparentStickerForward share
// one family and so give none. This analysis never marks anything for removal in these cases.
TEST(ReduceVariantCount, UsageAndFamilyBreadth) {
  const std::vector<MessageCase> cases = {
      {"one usage, one family", R"({"Shader": {"MaterialUsage": ["A"], "SupportedRenderPass": ["Forward",
         "TransparentStickerForward"]}})", {}, {}},
      {"repeated usages count", R"({"Shader": {"MaterialUsage": ["A", 1, "A"]}})",
       {"Template enables 2 material usages (A, A), which widens runtime variant generation."}, {}},
      {"sticker pre-pass is a Mask pass", R"({"Shader": {"SupportedRenderPass": ["Forward", "TransparentStickerPrePass"]}})",
       {"Template targets 2 render-pass families (Forward, Mask), which widens variant generation."}, {}},
      {"families in byte order", R"({"Shader": {"SupportedRenderPass": ["Mask", "Forward", "Custom", "Bloom"]}})",
       {"Template targets 3 render-pass families (Bloom, Forward, Mask), which widens variant generation."}, {}},
      {"unknown passes are no family", R"({"Shader": {"SupportedRenderPass": ["Custom", "Other"]}})", {}, {}},
  };
  for (const auto& test : cases) {
    const TemplateAnalysis analysis = analyze(test.document, {"reduce_variant_count"});
    EXPECT_EQ(messages_of(analysis.findings), test.messages) << test.name;
    EXPECT_TRUE(analysis.removals.empty()) << test.name;
  }
}

TEST(RemoveDeadParameters, WithoutUidsEveryNamedParameterIsDead) {
  // No node carries uid properties, so every parameter with a string Name counts as dead. The
  // entry whose Name is 3 and the bare string "B" are skipped, which leaves indices 0 and 3.
  const TemplateAnalysis analysis = analyze(
      R"({"TemplateParameters": [{"Name": "A"}, {"Name": 3}, "B", {"Name": "C"}],
          "GroupInfos": [{"GroupName": "G", "Parameters": ["A", 5]}]})",
      {"remove_dead_parameters"});
  EXPECT_EQ(codes_of(analysis.findings), (std::vector<std::string>{"dead.parameter", "dead.parameter"}));
  EXPECT_EQ(analysis.removals.dead_parameters, (std::set<std::size_t>{0, 3}));
  // The group keeps its number, so it is not emptied; the dead name goes without a finding.
  EXPECT_TRUE(analysis.removals.emptied_groups.empty());
  EXPECT_EQ(analysis.removals.group_elements, (std::map<std::size_t, std::set<std::size_t>>{{0, {0}}}));
}

// Names must match exactly. Lowercase "forward", the empty string and "TransparentStickerPrePass3"
// map to no family.
TEST(RenderPassFamily, Table) {
  EXPECT_EQ(render_pass_family("Forward"), "Forward");
  EXPECT_EQ(render_pass_family("TransparentStickerForward"), "Forward");
  EXPECT_EQ(render_pass_family("Bloom"), "Bloom");
  for (const char* mask : {"Mask", "TransparentStickerPrePass", "TransparentStickerPrePass2",
                           "TransparentStickerPostPass"}) {
    EXPECT_EQ(render_pass_family(mask), "Mask") << mask;
  }
  for (const char* none : {"forward", "", "Custom", "TransparentStickerPrePass3"}) {
    EXPECT_EQ(render_pass_family(none), std::nullopt) << none;
  }
}

}  // namespace
}  // namespace kesto
