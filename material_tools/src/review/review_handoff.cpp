/*
 * Builds the AI hand-off for a template review. build_review_handoff sets the fixed prompts and
 * expected section names, derives the user prompt from the review goal, then appends context
 * blocks in a set order. Four blocks are always present: snapshot, main connections, exported
 * parameters and heuristic findings. The HLSL and tool-warning blocks are added only when the
 * input has them. Each block's text is built by BlockText as one markdown bullet per line, and
 * chat_payload then stitches prompt, sections and blocks into one markdown document, so it must
 * run after every block is pushed.
 */
#include "review/review_handoff.h"

#include <array>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "json_text_files/text.h"

namespace kesto {
namespace {

constexpr std::string_view kTransportHint =
    "Use `system_prompt` as Vornic system_prompt_override or convert it into a mounted skill, then send "
    "`chat_payload_markdown` as the user message body or attach it as a context file.";
constexpr std::string_view kSystemPrompt =
    "You are reviewing a legacy Kesto/Velmor material template for an AI-assisted authoring workflow. The attached "
    "structured findings are heuristic evidence, not final truth. Validate them against the graph, "
    "TemplateParameters, runtime variant axes, and optional HLSL summary before judging severity. Respond with "
    "exactly three sections named Findings, Fix Suggestions, and Expected Impact. Separate logic issues, structural "
    "issues, and runtime issues when relevant, and call out missing evidence instead of guessing.";
constexpr std::string_view kDefaultGoal = "authoring clarity, runtime variant count, and sample pressure";
constexpr std::array<std::string_view, 3> kExpectedSections = {"Findings", "Fix Suggestions", "Expected Impact"};

// An empty list renders as the word "none", so a bullet never ends bare; otherwise items are
// comma-separated, e.g. {"A","B"} gives "A, B".
std::string join_or_none(const std::vector<std::string>& texts) {
  return texts.empty() ? std::string("none") : fmt::format("{}", fmt::join(texts, ", "));
}

std::string_view yes_no(bool value) { return value ? "yes" : "no"; }

// Collects a block's lines; the finished text loses its trailing white space,
// so lines are separated by line feeds and nothing follows the last one.
class BlockText {
 public:
  // Formats one line straight into the buffer and ends it with a line feed; fmt checks the format
  // string against the argument types at compile time.
  template <class... Args>
  void line(fmt::format_string<Args...> format, Args&&... args) {
    fmt::format_to(std::back_inserter(text_), format, std::forward<Args>(args)...);
    text_.push_back('\n');
  }
  // Rvalue-qualified so the builder is spent once it finishes. Only trailing white space is
  // trimmed, which drops the last line feed; a block with no lines finishes as an empty string.
  std::string finish() && { return std::string(jtf::trim_unicode_whitespace_end(text_)); }

 private:
  std::string text_;
};

// List fields go through join_or_none and the readiness flag through yes_no, so every bullet
// carries a value.
ContextBlock template_snapshot(const ReviewHandoffInput& input) {
  const ReviewOverview& overview = input.overview;
  BlockText text;
  text.line("- Template: {}", input.parse_summary.identity.template_name);
  text.line("- Path: {}", input.parse_summary.identity.template_path);
  text.line("- ShadingModel: {}", overview.shading_model);
  text.line("- MaterialEffect: {}", overview.material_effect);
  text.line("- MaterialUsage: {}", join_or_none(overview.material_usage));
  text.line("- SupportedRenderPass: {}", join_or_none(overview.supported_render_pass));
  text.line("- ExportedParameters: {}", overview.exported_parameter_count);
  text.line("- TextureExpressions: {}", overview.texture_expression_count);
  text.line("- RuntimeSpecialEffectCandidates: {}",
            join_or_none(input.parse_summary.runtime.runtime_special_effect_candidates));
  text.line("- CreateInstanceReady: {}", yes_no(input.summary.create_instance_ready));
  text.line("- RiskSummary: sample={}, variant={}, authoring_noise={}", input.summary.sample_risk,
            input.summary.variant_risk, input.summary.authoring_noise);
  return {"template_snapshot", "Template Snapshot", std::move(text).finish()};
}

ContextBlock active_main_connections(const ReviewHandoffInput& input) {
  const MainConnections& connections = input.parse_summary.authoring.main_connections;
  BlockText text;
  text.line("- Forward: {}", join_or_none(connections.Forward));
  text.line("- Bloom: {}", join_or_none(connections.Bloom));
  text.line("- Mask: {}", join_or_none(connections.Mask));
  return {"active_main_connections", "Active Main Connections", std::move(text).finish()};
}

// At most kHandoffParameterLines (16) parameters get a line. With 20 exported, 16 are listed and a
// closing line reads "... and 4 more exported parameters". An empty group shows as "Ungrouped". An
// empty list gets one explanatory line, and the overflow line cannot follow it.
ContextBlock exported_parameters(const ReviewHandoffInput& input) {
  const auto& parameters = input.parse_summary.parameters.exported;
  BlockText text;
  if (parameters.empty()) text.line("- No exported parameters were detected.");
  for (std::size_t i = 0; i < parameters.size() && i < kHandoffParameterLines; ++i) {
    const ExportedParameterSummary& parameter = parameters[i];
    text.line("- {} (internal={}, type={}, group={})", parameter.export_name, parameter.name, parameter.type,
              parameter.group.empty() ? std::string_view("Ungrouped") : std::string_view(parameter.group));
  }
  if (parameters.size() > kHandoffParameterLines) {
    text.line("- ... and {} more exported parameters", parameters.size() - kHandoffParameterLines);
  }
  return {"exported_parameters", "Exported Parameters", std::move(text).finish()};
}

// Each finding becomes one bullet tagged with severity, category and code, then message,
// suggestion and evidence paths. With no findings the block still holds a line telling the
// reviewer to judge from the other blocks, so the section is never empty.
ContextBlock heuristic_findings(const ReviewHandoffInput& input) {
  BlockText text;
  if (input.findings.empty()) {
    text.line(
        "- No heuristic findings were generated. The AI reviewer should still validate logic, structure, and runtime "
        "fit from the context above.");
  }
  for (const auto& finding : input.findings) {
    text.line("- [{}][{}][{}] {} Suggestion: {} Evidence: {}", finding.severity, finding.category, finding.code,
              finding.message, finding.suggestion, join_or_none(finding.evidence_paths));
  }
  return {"heuristic_findings", "Heuristic Findings", std::move(text).finish()};
}

ContextBlock hlsl_summary(const ReviewHlslSummary& hlsl) {
  BlockText text;
  text.line("- Included: {}", yes_no(hlsl.included));
  text.line("- PassCount: {}", hlsl.pass_count);
  text.line("- WarningCodes: {}", join_or_none(hlsl.warning_codes));
  return {"hlsl_summary", "HLSL Export Summary", std::move(text).finish()};
}

ContextBlock tool_warnings(const std::vector<ToolMessage>& warnings) {
  BlockText text;
  for (const auto& warning : warnings) text.line("- [{}] {}", warning.code, warning.message);
  return {"tool_warnings", "Tool Warnings", std::move(text).finish()};
}

// The goal is trimmed first, so a goal of only white space falls back to kDefaultGoal just like an
// empty one.
std::string user_prompt(const ReviewHandoffInput& input) {
  const std::string_view goal = jtf::trim_unicode_whitespace(input.review_goal);
  return fmt::format(
      "Review the legacy material template `{}` at `{}`. Focus on {}. Use the structured context below as evidence "
      "and produce actionable changes that improve authoring clarity, runtime variant control, and sample cost.",
      input.parse_summary.identity.template_name, input.parse_summary.identity.template_path,
      goal.empty() ? kDefaultGoal : goal);
}

// Payload order: heading, user prompt, the expected section names as bullets, then each block
// under a ### heading with its content. Resizing to the trimmed length cuts trailing white space
// in place, so the payload ends on the last block's last character.
std::string chat_payload(const AiHandoff& handoff) {
  std::string out = "# Material Review Request\n\n";
  out.append(handoff.user_prompt).append("\n\n");
  out.append("## Expected Output\n");
  for (const auto& section : handoff.expected_output_sections) out.append("- ").append(section).append("\n");
  out.append("\n## Structured Context\n");
  for (const auto& block : handoff.context_blocks) {
    out.append("\n### ").append(block.title).append("\n");
    out.append(block.content).append("\n");
  }
  out.resize(jtf::trim_unicode_whitespace_end(out).size());
  return out;
}

}  // namespace

// The user prompt must be set before chat_payload runs, and the blocks must all be appended first,
// because chat_payload reads user_prompt, expected_output_sections and context_blocks from this
// same hand-off.
AiHandoff build_review_handoff(const ReviewHandoffInput& input) {
  AiHandoff handoff;
  handoff.transport_hint = kTransportHint;
  handoff.system_prompt = kSystemPrompt;
  handoff.user_prompt = user_prompt(input);
  handoff.expected_output_sections.assign(kExpectedSections.begin(), kExpectedSections.end());
  handoff.context_blocks.push_back(template_snapshot(input));
  handoff.context_blocks.push_back(active_main_connections(input));
  handoff.context_blocks.push_back(exported_parameters(input));
  handoff.context_blocks.push_back(heuristic_findings(input));
  // The HLSL block appears only when the review computed an HLSL summary. The warnings block
  // appears only when there is at least one warning, so an empty warnings section never reaches
  // the payload.
  if (input.hlsl) handoff.context_blocks.push_back(hlsl_summary(*input.hlsl));
  if (!input.warnings.empty()) handoff.context_blocks.push_back(tool_warnings(input.warnings));
  handoff.chat_payload_markdown = chat_payload(handoff);
  return handoff;
}

}  // namespace kesto
