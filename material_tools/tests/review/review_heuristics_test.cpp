/*
 * Tests the review heuristics. It checks how optimiser findings are restated as review findings
 * and how TextureExpression nodes that share a texture path become duplicate-sampling findings. It
 * also covers the checks for global-looking and too many exported parameters, and the three risk
 * grades. The first test runs review_template end to end on a fixture file and compares the result
 * against that fixture's expected optimiser JSON. The other tests call each heuristic directly on
 * small inline JSON or on findings built in code. finding_with_code and findings_with_codes build
 * findings where only the code is set, which is all the grade tests vary.
 */
#include "review/review_heuristics.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"
#include "json_text_files/scratch_dir.h"
#include "review/template_review.h"

namespace kesto {
namespace {

using jtf::Json;

// Every other field keeps the ReviewFinding default.
ReviewFinding finding_with_code(std::string code) {
  ReviewFinding finding;
  finding.code = std::move(code);
  return finding;
}

std::vector<ReviewFinding> findings_with_codes(const std::vector<std::string>& codes) {
  std::vector<ReviewFinding> findings;
  for (const auto& code : codes) findings.push_back(finding_with_code(code));
  return findings;
}

// The optimiser's own fixture holds every optimiser code once or twice and
// nothing for the review's heuristics, so the review's findings are exactly the
// optimiser's, restated in their order: code, severity and message copied,
// auto_fixable from auto_applicable, evidence from the patch paths, and the
// category and suggestion of each code.
TEST(ReviewTemplate, RestatesEveryOptimiserFindingInItsOrder) {
  // Only the fields the review derives itself; severity and message are checked against the
  // fixture JSON instead.
  struct Expected {
    const char* code;
    const char* category;
    const char* suggestion;
    bool auto_fixable;
    std::vector<std::string> evidence;
  };
  const char* const inactive_input =
      "Remove inactive Main inputs or narrow SupportedRenderPass so the graph only authors active outputs.";
  const char* const dead_export =
      "Remove unused TemplateParameters exports so .mil instances only expose real controls.";
  const std::vector<Expected> expected = {
      {"inactive.pass_input", "structure", inactive_input, true, {"/connections/1"}},
      {"inactive.pass_input", "structure", inactive_input, true, {"/connections/4"}},
      {"variant.material_usage_broad", "runtime",
       "Limit MaterialUsage to the smallest set the material actually ships with.", false, {}},
      {"variant.render_pass_broad", "runtime",
       "Disable render-pass families that are not required by the runtime path.", false, {}},
      {"dead.parameter", "structure", dead_export, true, {"/TemplateParameters/1"}},
      {"dead.parameter", "structure", dead_export, true, {"/TemplateParameters/3"}},
      {"dangling.parameter_group_ref", "structure",
       "Delete stale parameter-group references after removing dead exports.", true, {"/GroupInfos/1/Parameters/1"}},
      {"empty.parameter_group", "structure", "Delete empty parameter groups to reduce Inspector noise.", true,
       {"/GroupInfos/1"}},
  };
  // Read at run time from KESTO_FIXTURES_DIR, so that directory must hold the optimiser fixtures.
  const Json optimizer = jtf::testing::parse_or_fail(
      jtf::testing::read_file(KESTO_FIXTURES_DIR "/optimizer/all_codes.expected.json"))["findings"];
  // Asserted first so that optimizer[i] below stays in range.
  ASSERT_EQ(optimizer.size(), expected.size());

  ReviewTemplateArgs args;
  args.template_path = KESTO_FIXTURES_DIR "/optimizer/all_codes.mtp";
  const auto review = review_template(args);
  // On failure, prints the error's message so a missing or unreadable fixture is visible.
  ASSERT_TRUE(review.has_value()) << review.error().message;
  ASSERT_EQ(review->findings.size(), expected.size());
  // Comparing index by index proves that the review keeps the optimiser's order as well as its
  // contents.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ReviewFinding& finding = review->findings[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(finding.code, expected[i].code);
    EXPECT_EQ(finding.category, expected[i].category);
    EXPECT_EQ(finding.suggestion, expected[i].suggestion);
    EXPECT_EQ(finding.source, "optimizer");
    EXPECT_EQ(finding.auto_fixable, expected[i].auto_fixable);
    EXPECT_EQ(finding.evidence_paths, expected[i].evidence);
    EXPECT_EQ(finding.severity, optimizer[i]["severity"]);
    EXPECT_EQ(finding.message, optimizer[i]["message"]);
  }
  // Two usages, three pass families (Custom is one of its own) and two variant
  // findings; four findings of the authoring-noise codes.
  EXPECT_EQ(review->summary.sample_risk, "low");
  EXPECT_EQ(review->summary.variant_risk, "high");
  EXPECT_EQ(review->summary.authoring_noise, "high");
  // Eight rows in the table above; six of them are auto-fixable, all but the two variant findings.
  EXPECT_EQ(review->summary.finding_count, 8u);
  EXPECT_EQ(review->summary.auto_fixable_count, 6u);
}

// Codes outside the table, even one letter or one suffix away from a row, get
// the general category and suggestion; everything else is copied as it is.
TEST(ReviewFindingFromOptimizer, OtherCodesGetTheGeneralSuggestion) {
  // The codes are a row with one letter's case changed, a row with a suffix added, and the
  // review's own texture code; none of them is in the optimiser table.
  for (const char* code : {"Variant.render_pass_broad", "dead.parameter.more", "sample.duplicate_texture_expression"}) {
    // The fields besides the goal are copied unchanged, as the assertions below show.
    const OptimizerFinding source{code, "some_goal", "warning", "Message.", true, {"/connections/3"}};
    const ReviewFinding finding = review_finding_from_optimizer(source);
    EXPECT_EQ(finding.code, code);
    EXPECT_EQ(finding.category, "structure") << code;
    EXPECT_EQ(finding.suggestion, "Review the reported issue and simplify the template structure where possible.")
        << code;
    EXPECT_EQ(finding.source, "optimizer");
    EXPECT_EQ(finding.severity, "warning");
    EXPECT_EQ(finding.message, "Message.");
    EXPECT_TRUE(finding.auto_fixable);
    EXPECT_EQ(finding.evidence_paths, std::vector<std::string>{"/connections/3"});
  }
}

// One duplicate-texture scenario: inline JSON, the expected number of TextureExpression nodes, and
// the expected evidence and severity for each finding.
struct TextureCase {
  const char* name;
  const char* nodes;
  std::uint64_t texture_expression_count;
  std::vector<std::vector<std::string>> evidence;  // per finding, in finding order
  std::vector<std::string> severities;
};

TEST(DuplicateTextures, WhichNodesSampleWhat) {
  // Cases are checked together: a non-array nodes field counts nothing. Indexes count every array
  // element, so the leading 7 makes the paths /nodes/1 and /nodes/2. Two nodes sharing a texture
  // give "info" and three give "warning". A non-string first tex2d Value disqualifies the node.
  // Names and ExpressionType match case-sensitively and only under description. Findings are
  // ordered by texture path in byte order, so "Z" comes before "b".
  const std::vector<TextureCase> cases = {
      {"no nodes array", R"({"nodes": 3})", 0, {}, {}},
      {"two nodes share a texture; every element counts for the index",
       R"({"nodes": [7,
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2d", "Value": "a.dds"}]},
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2d", "Value": "a.dds"}]}]})",
       2,
       {{"/nodes/1", "/nodes/2"}},
       {"info"}},
      {"three nodes are a warning",
       R"({"nodes": [
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2d", "Value": "t"}]},
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2d", "Value": "t"}]},
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2d", "Value": "t"}]}]})",
       3,
       {{"/nodes/0", "/nodes/1", "/nodes/2"}},
       {"warning"}},
      {"only the first tex2d property is looked at",
       R"({"nodes": [
           {"description": {"ExpressionType": "TextureExpression"},
            "property": [{"Name": "tex2d", "Value": 4}, {"Name": "tex2d", "Value": "t"}]},
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2d", "Value": "t"}]},
           {"description": {"ExpressionType": "TextureExpression"}}]})",
       3,
       {},
       {}},
      {"names and types match exactly",
       R"({"nodes": [
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "Tex2d", "Value": "t"}]},
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2D", "Value": "t"}]},
           {"description": {"ExpressionType": "textureexpression"}, "property": [{"Name": "tex2d", "Value": "t"}]},
           {"ExpressionType": "TextureExpression", "property": [{"Name": "tex2d", "Value": "t"}]},
           {"description": {"ExpressionType": "TextureExpression"}, "property": ["tex2d", {"Name": "tex2d", "Value": "t"}]}]})",
       3,
       {},
       {}},
      {"paths in byte order",
       R"({"nodes": [
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2d", "Value": "b"}]},
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2d", "Value": "Z"}]},
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2d", "Value": "b"}]},
           {"description": {"ExpressionType": "TextureExpression"}, "property": [{"Name": "tex2d", "Value": "Z"}]}]})",
       4,
       {{"/nodes/1", "/nodes/3"}, {"/nodes/0", "/nodes/2"}},
       {"info", "info"}},
  };
  for (const auto& test : cases) {
    const Json root = jtf::testing::parse_or_fail(test.nodes);
    // A non-array nodes value is passed as an empty span, which gives a count of zero.
    const auto nodes = root["nodes"].is_array() ? std::span<const Json>(root["nodes"].get_ref<const Json::array_t&>())
                                                : std::span<const Json>();
    const TextureReferences references = collect_texture_references(nodes);
    EXPECT_EQ(references.texture_expression_count, test.texture_expression_count) << test.name;
    const std::vector<ReviewFinding> findings = duplicate_texture_findings(references);
    std::vector<std::vector<std::string>> evidence;
    std::vector<std::string> severities;
    for (const auto& finding : findings) {
      evidence.push_back(finding.evidence_paths);
      severities.push_back(finding.severity);
      EXPECT_EQ(finding.code, "sample.duplicate_texture_expression");
      EXPECT_EQ(finding.source, "graph");
      EXPECT_FALSE(finding.auto_fixable);
    }
    EXPECT_EQ(evidence, test.evidence) << test.name;
    EXPECT_EQ(severities, test.severities) << test.name;
  }
}

TEST(DuplicateTextures, Message) {
  // The count in the message is the number of node indexes passed, here 2.
  EXPECT_EQ(duplicate_texture_finding("tex/a.dds", {1, 4}).message,
            "Texture path tex/a.dds is referenced by 2 TextureExpression nodes, which is a candidate for duplicate "
            "sampling if UV and sampler state are equivalent.");
}

// A Name or ExportName starting with SYS_ or GLOBAL_, case-sensitive and with the underscore,
// flags the parameter. The message always names the ExportName, which gives an empty name when it
// is absent, as in the SYS_Time case. Non-string fields and non-object parameters are never
// flagged.
TEST(GlobalParameters, PrefixesOfNameOrExportName) {
  struct Case {
    const char* parameter;
    std::optional<std::string> message;
  };
  const auto message = [](std::string_view name) {
    return "Template parameter " + std::string(name) +
           " looks like a system/global control and may not belong in the instance-facing parameter list.";
  };
  const std::vector<Case> cases = {
      {R"({"Name": "SYS_Time"})", message("")},
      {R"({"Name": "SYS_"})", message("")},
      {R"({"Name": "Tint", "ExportName": "GLOBAL_Tint"})", message("GLOBAL_Tint")},
      {R"({"Name": "GLOBAL_Wind", "ExportName": "Wind"})", message("Wind")},
      {R"({"Name": "GLOBALWind", "ExportName": "global_wind"})", std::nullopt},
      {R"({"Name": "sys_time", "ExportName": "SYS"})", std::nullopt},
      {R"({"Name": 5, "ExportName": ["SYS_"]})", std::nullopt},
      {R"("SYS_Time")", std::nullopt},
  };
  for (const auto& test : cases) {
    // The index 3 becomes the evidence path /TemplateParameters/3.
    const auto finding = global_parameter_finding(jtf::testing::parse_or_fail(test.parameter), 3);
    ASSERT_EQ(finding.has_value(), test.message.has_value()) << test.parameter;
    if (!finding) continue;
    EXPECT_EQ(finding->message, *test.message);
    EXPECT_EQ(finding->code, "authoring.global_parameter_exposed");
    EXPECT_EQ(finding->severity, "warning");
    EXPECT_EQ(finding->evidence_paths, std::vector<std::string>{"/TemplateParameters/3"});
  }
}

TEST(ExportBreadth, FindingAndAuthoringNoise) {
  struct Case {
    std::uint64_t count;
    std::optional<std::string> severity;
    std::string noise;
  };
  // Thresholds from the cases: 12 exports is not broad; 13 to 20 gives an info finding and medium
  // noise; 21 gives a warning and high noise.
  const std::vector<Case> cases = {
      {12, std::nullopt, "low"}, {13, "info", "medium"}, {20, "info", "medium"}, {21, "warning", "high"}};
  for (const auto& test : cases) {
    std::vector<ReviewFinding> findings;
    ASSERT_EQ(export_parameter_count_broad(test.count), test.severity.has_value()) << test.count;
    if (test.severity) {
      findings.push_back(export_parameter_broad_finding(test.count));
      EXPECT_EQ(findings.back().severity, *test.severity);
      EXPECT_EQ(findings.back().evidence_paths, std::vector<std::string>{"/TemplateParameters"});
    }
    // The count is passed along with the findings, so the grade rests on both; with no finding, 12
    // exports grade "low".
    EXPECT_EQ(grade_authoring_noise(findings, test.count), test.noise) << test.count;
  }
  EXPECT_EQ(export_parameter_broad_finding(13).message,
            "Template exports 13 parameters, which can create instance-editor noise and make .mil maintenance "
            "harder.");
}

TEST(Grades, AuthoringNoiseCountsItsCodesExactly) {
  // Only exact noise codes count: a suffixed code, a sample code and inactive.pass_input leave the
  // grade "low", one noise code gives "medium" and three give "high".
  EXPECT_EQ(grade_authoring_noise(findings_with_codes({"dead.parameter.more", "sample.x", "inactive.pass_input"}), 0),
            "low");
  EXPECT_EQ(grade_authoring_noise(findings_with_codes({"empty.parameter_group"}), 0), "medium");
  EXPECT_EQ(grade_authoring_noise(findings_with_codes({"dangling.parameter_group_ref", "dead.parameter",
                                                       "authoring.global_parameter_exposed"}),
                                  0),
            "high");
}

TEST(Grades, SampleRiskByCodePrefix) {
  // Only codes starting with "sample." count ("samples.x" does not); one gives "medium" and two
  // give "high".
  EXPECT_EQ(grade_sample_risk(findings_with_codes({"samples.x", "dead.parameter"})), "low");
  EXPECT_EQ(grade_sample_risk(findings_with_codes({"sample.duplicate_texture_expression"})), "medium");
  EXPECT_EQ(grade_sample_risk(findings_with_codes({"sample.duplicate_texture_expression", "sample.other"})), "high");
}

TEST(Grades, VariantRisk) {
  struct Case {
    const char* name;
    std::vector<std::string> usage;
    std::vector<std::string> passes;
    std::string effect;
    std::vector<std::string> codes;
    std::string grade;
  };
  const std::vector<std::string> one_variant = {"variant.material_usage_broad"};
  const std::vector<std::string> two_variants = {"variant.material_usage_broad", "variant.render_pass_broad"};
  // From the cases: sticker passes fold into Forward or Mask, and an unlisted pass such as Custom
  // is a family of its own. Two usages, any variant.* finding, or an effect other than Default
  // each give "medium". Four or more usages, or two families together with two variant findings,
  // give "high".
  const std::vector<Case> cases = {
      {"sticker forward folds into Forward", {"A"}, {"Forward", "TransparentStickerForward"}, "Default", {}, "low"},
      {"two usages", {"A", "B"}, {"Forward", "TransparentStickerForward"}, "Default", {}, "medium"},
      {"a variant finding", {"A"}, {"Forward"}, "Default", {"variant.x"}, "medium"},
      {"another effect", {"A"}, {"Forward"}, "Dissolve", {}, "medium"},
      {"two families, one variant finding", {"A"}, {"Forward", "Bloom"}, "Default", one_variant, "medium"},
      {"two families, two variant findings", {"A"}, {"Forward", "Bloom"}, "Default", two_variants, "high"},
      {"five usages", {"A", "B", "C", "D", "E"}, {"Forward"}, "Default", {}, "high"},
      {"four usages", {"A", "B", "C", "D"}, {"Forward"}, "Default", {}, "high"},
      {"an unlisted pass is a family", {"A"}, {"Forward", "Custom"}, "Default", two_variants, "high"},
      {"sticker mask passes fold into Mask", {"A"}, {"TransparentStickerPrePass", "TransparentStickerPostPass"},
       "Default", {}, "low"},
      {"no passes", {}, {}, "Default", {}, "low"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(grade_variant_risk(findings_with_codes(test.codes), test.usage, test.passes, test.effect), test.grade)
        << test.name;
  }
}

}  // namespace
}  // namespace kesto
