/*
 * Plain records that together make up the result of one template review. ReviewTemplateResult
 * holds the overview, the findings, the graded summary, an optional HLSL summary, the AI hand-off,
 * and the warnings and errors, with ContextBlock nested inside AiHandoff.
 * serialize_review_template_result takes the result by rvalue so its strings can be moved into the
 * JSON value instead of copied. The JTF_DECLARE_RECORD lines after the namespace declare each
 * record to the json_text_files record support.
 */
#pragma once
// The records of a template review and of its AI hand-off, with their JSON form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/tool_message.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "json_text_files/record_decl.h"

namespace kesto {

struct ReviewFinding {
  std::string code;
  std::string category;  // "structure" or "runtime"
  std::string source;    // "optimizer", "graph" or "template_parameters"
  std::string severity;  // "info" or "warning"
  std::string message;
  std::string suggestion;
  // Counted into ReviewSummary::auto_fixable_count by review_template.
  bool auto_fixable = false;
  std::vector<std::string> evidence_paths;
};

struct ReviewOverview {
  std::string shading_model;
  std::string material_effect;
  std::uint64_t exported_parameter_count = 0;
  std::vector<std::string> material_usage;
  std::vector<std::string> supported_render_pass;
  std::uint64_t texture_expression_count = 0;
};

struct ReviewSummary {
  std::string sample_risk;
  std::string variant_risk;
  std::string authoring_noise;
  // review_template sets this to the size of findings once every finding has been added.
  std::uint64_t finding_count = 0;
  std::uint64_t auto_fixable_count = 0;
  bool create_instance_ready = false;
  bool hlsl_checked = false;
};

struct ReviewHlslSummary {
  bool included = true;
  std::uint64_t pass_count = 0;
  std::vector<std::string> warning_codes;
};

struct ContextBlock {
  std::string kind;
  std::string title;
  std::string content;
};

struct AiHandoff {
  std::string transport_hint;
  std::string system_prompt;
  std::string user_prompt;
  std::vector<std::string> expected_output_sections;
  std::vector<ContextBlock> context_blocks;
  std::string chat_payload_markdown;
};

struct ReviewTemplateResult {
  // Fixed default; review_template never changes it, nor ok.
  std::string schema = "qv.material.review_template.result/v1alpha2";
  bool ok = true;
  std::string template_path;
  ReviewOverview overview;
  std::vector<ReviewFinding> findings;
  ReviewSummary summary;
  std::optional<ReviewHlslSummary> hlsl;  // null unless HLSL was asked for
  AiHandoff ai_handoff;
  std::vector<ToolMessage> warnings;
  std::vector<ToolMessage> errors;
};

// Moves the result's texts into the JSON value.
jtf::Result<jtf::Json, std::string> serialize_review_template_result(ReviewTemplateResult&& result);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, ReviewFinding);
JTF_DECLARE_RECORD(kesto, ReviewOverview);
JTF_DECLARE_RECORD(kesto, ReviewSummary);
JTF_DECLARE_RECORD(kesto, ReviewHlslSummary);
JTF_DECLARE_RECORD(kesto, ContextBlock);
JTF_DECLARE_RECORD(kesto, AiHandoff);
JTF_DECLARE_RECORD(kesto, ReviewTemplateResult);
