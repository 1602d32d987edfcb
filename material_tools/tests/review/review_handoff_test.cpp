/*
 * Checks that build_review_handoff turns a template's parse summary, review goal, overview, risk
 * summary, findings, optional HLSL summary and tool warnings into an AiHandoff. The AiHandoff
 * holds ordered context blocks, a user prompt, the expected output sections and a Markdown chat
 * payload. HandoffFixture keeps every input as a field, so each test changes only what it needs
 * before build() passes them all to build_review_handoff in one ReviewHandoffInput. The helpers
 * block and kinds read the resulting blocks back by kind and in order. The tests cover the full
 * payload, the fallback lines for empty lists, the cap on listed parameters and the default focus
 * for a blank goal.
 */
#include "review/review_handoff.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kesto {
namespace {

// The values a review hands over, kept alive for one hand-off.
struct HandoffFixture {
  TemplateSummary parse_summary;
  std::string review_goal;
  ReviewOverview overview;
  ReviewSummary summary;
  std::vector<ReviewFinding> findings;
  // Left unset by default: with no HLSL summary and no warnings, the hlsl_summary and
  // tool_warnings blocks are left out, so only four blocks remain.
  std::optional<ReviewHlslSummary> hlsl;
  std::vector<ToolMessage> warnings;

  // These baseline values reappear in the full-payload Markdown, for example the empty
  // SupportedRenderPass printed as "none" and the risks printed as sample=low, variant=medium,
  // authoring_noise=high.
  HandoffFixture() {
    parse_summary.identity.template_name = "rock";
    parse_summary.identity.template_path = "art/rock.mtp";
    parse_summary.runtime.runtime_special_effect_candidates = {"Default", "ShowNormal"};
    parse_summary.authoring.main_connections.Forward = {"Diffuse", "Normal"};
    overview.shading_model = "Phong";
    overview.material_effect = "Default";
    overview.material_usage = {"StaticModel"};
    overview.supported_render_pass = {};
    summary.sample_risk = "low";
    summary.variant_risk = "medium";
    summary.authoring_noise = "high";
  }

  // Parameters are numbered from 0, so add_parameters(3) adds p0/P0 to p2/P2, all float in group
  // G. The overview count is then set from the vector's size so both inputs agree.
  void add_parameters(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string number = std::to_string(i);
      ExportedParameterSummary parameter;
      parameter.name = std::string("p") + number;
      parameter.export_name = std::string("P") + number;
      parameter.type = std::string("float");
      parameter.group = std::string("G");
      parse_summary.parameters.exported.push_back(std::move(parameter));
    }
    overview.exported_parameter_count = parse_summary.parameters.exported.size();
  }

  // Being const, it can be called several times on one fixture, as the cap test does once per
  // case.
  AiHandoff build() const {
    return build_review_handoff(
        ReviewHandoffInput{parse_summary, review_goal, overview, summary, findings, hlsl, warnings});
  }
};

// Returns the first block whose kind matches. If none matches, it records a non-fatal gtest
// failure and returns a static empty block, so the caller's comparison still runs and fails
// instead of reading invalid memory.
const ContextBlock& block(const AiHandoff& handoff, std::string_view kind) {
  for (const auto& candidate : handoff.context_blocks) {
    if (candidate.kind == kind) return candidate;
  }
  static const ContextBlock missing;
  ADD_FAILURE() << "no block " << kind;
  return missing;
}

// Kinds in the order the handoff emits them, so a test can check block order as well as presence.
std::vector<std::string> kinds(const AiHandoff& handoff) {
  std::vector<std::string> out;
  for (const auto& candidate : handoff.context_blocks) out.push_back(candidate.kind);
  return out;
}

TEST(ReviewHandoff, WholePayloadWithEveryBlock) {
  HandoffFixture fixture;
  fixture.add_parameters(1);
  // An empty group is printed as "group=Ungrouped" in the Exported Parameters block.
  fixture.parse_summary.parameters.exported[0].group = "";
  // Evidence paths are joined with ", "; the second finding's empty list prints "Evidence: none".
  fixture.findings.push_back(ReviewFinding{"dead.parameter", "structure", "optimizer", "warning", "Dead.", "Drop it.",
                                           true, {"/TemplateParameters/0", "/TemplateParameters/1"}});
  fixture.findings.push_back(
      ReviewFinding{"authoring.export_parameter_broad", "structure", "template_parameters", "info", "Broad.",
                    "Fold.", false, {}});
  fixture.hlsl = ReviewHlslSummary{true, 2, {"hlsl.material_surface_library_mode"}};
  // The trailing space and tab are trimmed, so the warning line ends at "Not loaded.".
  fixture.warnings.push_back(ToolMessage{"review.recipe_unavailable", "Not loaded. \t "});
  // The goal is trimmed of the leading and trailing Unicode spaces and newline, and then placed
  // into the prompt as "Focus on sampler cost.".
  fixture.review_goal = "\u00a0 sampler cost\u3000\n";

  const AiHandoff handoff = fixture.build();
  // The last two kinds appear only because this test sets hlsl and warnings.
  EXPECT_EQ(kinds(handoff), (std::vector<std::string>{"template_snapshot", "active_main_connections",
                                                      "exported_parameters", "heuristic_findings", "hlsl_summary",
                                                      "tool_warnings"}));
  EXPECT_EQ(handoff.expected_output_sections,
            (std::vector<std::string>{"Findings", "Fix Suggestions", "Expected Impact"}));
  // The template name and path come from parse_summary.identity.
  const std::string user_prompt =
      "Review the legacy material template `rock` at `art/rock.mtp`. Focus on sampler cost. Use the structured "
      "context below as evidence and produce actionable changes that improve authoring clarity, runtime variant "
      "control, and sample cost.";
  EXPECT_EQ(handoff.user_prompt, user_prompt);
  // Layout: title, prompt, Expected Output list, then each block as "### title" plus content,
  // separated by blank lines, with no trailing newline. Passes with no connections still print, as
  // Bloom and Mask show "none"; TextureExpressions 0 and CreateInstanceReady "no" come from the
  // defaults.
  std::string payload = "# Material Review Request\n\n";
  payload += user_prompt;
  payload += R"(

## Expected Output
- Findings
- Fix Suggestions
- Expected Impact

## Structured Context

### Template Snapshot
- Template: rock
- Path: art/rock.mtp
- ShadingModel: Phong
- MaterialEffect: Default
- MaterialUsage: StaticModel
- SupportedRenderPass: none
- ExportedParameters: 1
- TextureExpressions: 0
- RuntimeSpecialEffectCandidates: Default, ShowNormal
- CreateInstanceReady: no
- RiskSummary: sample=low, variant=medium, authoring_noise=high

### Active Main Connections
- Forward: Diffuse, Normal
- Bloom: none
- Mask: none

### Exported Parameters
- P0 (internal=p0, type=float, group=Ungrouped)

### Heuristic Findings
- [warning][structure][dead.parameter] Dead. Suggestion: Drop it. Evidence: /TemplateParameters/0, /TemplateParameters/1
- [info][structure][authoring.export_parameter_broad] Broad. Suggestion: Fold. Evidence: none

### HLSL Export Summary
- Included: yes
- PassCount: 2
- WarningCodes: hlsl.material_surface_library_mode

### Tool Warnings
- [review.recipe_unavailable] Not loaded.)";
  EXPECT_EQ(handoff.chat_payload_markdown, payload);
  EXPECT_EQ(block(handoff, "tool_warnings").content, "- [review.recipe_unavailable] Not loaded.");
  EXPECT_EQ(block(handoff, "hlsl_summary").title, "HLSL Export Summary");
}

// With every list empty, the exported parameters and findings blocks fall back to fixed sentences.
// The findings fallback ends the payload because it is the last block emitted.
TEST(ReviewHandoff, FourBlocksAndFallbackLines) {
  HandoffFixture fixture;
  const AiHandoff handoff = fixture.build();
  EXPECT_EQ(kinds(handoff), (std::vector<std::string>{"template_snapshot", "active_main_connections",
                                                      "exported_parameters", "heuristic_findings"}));
  EXPECT_EQ(block(handoff, "exported_parameters").content, "- No exported parameters were detected.");
  EXPECT_EQ(block(handoff, "heuristic_findings").content,
            "- No heuristic findings were generated. The AI reviewer should still validate logic, structure, and "
            "runtime fit from the context above.");
  EXPECT_TRUE(handoff.chat_payload_markdown.ends_with("fit from the context above."));
}

// Up to sixteen parameters are listed, one per line. Beyond that, only the first sixteen are
// listed, plus one line with the remainder; for example, 40 gives 16 lines and "... and 24 more
// exported parameters", 17 lines in all.
TEST(ReviewHandoff, ParameterLinesStopAtSixteen) {
  struct Case {
    std::size_t count;
    std::string last_line;
  };
  for (const Case& test : std::vector<Case>{{16, "- P15 (internal=p15, type=float, group=G)"},
                                            {17, "- ... and 1 more exported parameters"},
                                            {40, "- ... and 24 more exported parameters"}}) {
    HandoffFixture fixture;
    fixture.add_parameters(test.count);
    const std::string content = block(fixture.build(), "exported_parameters").content;
    // Newlines plus one, because the block content has no trailing newline.
    const auto lines = std::count(content.begin(), content.end(), '\n') + 1;
    EXPECT_EQ(lines, test.count == 16 ? 16 : 17) << test.count;
    EXPECT_TRUE(content.ends_with("\n" + test.last_line)) << content;
  }
  // A group literally named "NoneGroup" is printed as it stands; only the empty group becomes
  // "Ungrouped".
  HandoffFixture none_group;
  none_group.add_parameters(1);
  none_group.parse_summary.parameters.exported[0].group = "NoneGroup";
  EXPECT_EQ(block(none_group.build(), "exported_parameters").content, "- P0 (internal=p0, type=float, group=NoneGroup)");
}

TEST(ReviewHandoff, BlankGoalMeansTheDefaultFocus) {
  // An empty goal, an ASCII-whitespace goal and a goal made only of Unicode spaces all fall back
  // to the default focus sentence.
  for (const std::string goal : {"", " \t ", "\u2003\u00a0"}) {
    HandoffFixture fixture;
    fixture.review_goal = goal;
    EXPECT_NE(fixture.build().user_prompt.find(
                  "Focus on authoring clarity, runtime variant count, and sample pressure. Use the"),
              std::string::npos)
        << goal;
  }
}

}  // namespace
}  // namespace kesto
