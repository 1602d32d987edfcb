#include "review/review_records.h"
#include "common/json_fields.h"
#include "json_text_files/json.h"

namespace kesto {
jtf::Json serialize_review_finding(const ReviewFinding& finding) {
  jtf::Json out = jtf::Json::object();
  out["code"] = finding.code;
  out["category"] = finding.category;
  out["source"] = finding.source;
  out["severity"] = finding.severity;
  out["message"] = finding.message;
  out["suggestion"] = finding.suggestion;
  out["auto_fixable"] = finding.auto_fixable;
  out["evidence_paths"] = string_array(finding.evidence_paths);
  return out;
}

jtf::Json serialize_review_overview(const ReviewOverview& overview) {
  jtf::Json out = jtf::Json::object();
  out["shading_model"] = overview.shading_model;
  out["material_effect"] = overview.material_effect;
  out["exported_parameter_count"] = overview.exported_parameter_count;
  out["material_usage"] = string_array(overview.material_usage);
  out["supported_render_pass"] = string_array(overview.supported_render_pass);
  out["texture_expression_count"] = overview.texture_expression_count;
  return out;
}

jtf::Json serialize_review_summary(const ReviewSummary& summary) {
  jtf::Json out = jtf::Json::object();
  out["sample_risk"] = summary.sample_risk;
  out["variant_risk"] = summary.variant_risk;
  out["authoring_noise"] = summary.authoring_noise;
  out["finding_count"] = summary.finding_count;
  out["auto_fixable_count"] = summary.auto_fixable_count;
  out["create_instance_ready"] = summary.create_instance_ready;
  out["hlsl_checked"] = summary.hlsl_checked;
  return out;
}

jtf::Json serialize_review_hlsl_summary(const ReviewHlslSummary& hlsl) {
  jtf::Json out = jtf::Json::object();
  out["included"] = hlsl.included;
  out["pass_count"] = hlsl.pass_count;
  out["warning_codes"] = string_array(hlsl.warning_codes);
  return out;
}

jtf::Json serialize_context_block(const ContextBlock& block) {
  jtf::Json out = jtf::Json::object();
  out["kind"] = block.kind;
  out["title"] = block.title;
  out["content"] = block.content;
  return out;
}

jtf::Json serialize_ai_handoff(const AiHandoff& handoff) {
  jtf::Json blocks = jtf::Json::array();
  for (const auto& block : handoff.context_blocks) blocks.push_back(serialize_context_block(block));
  jtf::Json out = jtf::Json::object();
  out["transport_hint"] = handoff.transport_hint;
  out["system_prompt"] = handoff.system_prompt;
  out["user_prompt"] = handoff.user_prompt;
  out["expected_output_sections"] = string_array(handoff.expected_output_sections);
  out["context_blocks"] = std::move(blocks);
  out["chat_payload_markdown"] = handoff.chat_payload_markdown;
  return out;
}

jtf::Result<jtf::Json, std::string> serialize_review_template_result(const ReviewTemplateResult& result) {
  jtf::Json findings = jtf::Json::array();
  for (const auto& finding : result.findings) findings.push_back(serialize_review_finding(finding));
  jtf::Json out = jtf::Json::object();
  out["schema"] = result.schema;
  out["ok"] = result.ok;
  out["template_path"] = result.template_path;
  out["overview"] = serialize_review_overview(result.overview);
  out["findings"] = std::move(findings);
  out["summary"] = serialize_review_summary(result.summary);
  out["hlsl"] = result.hlsl ? serialize_review_hlsl_summary(*result.hlsl) : jtf::Json(nullptr);
  out["ai_handoff"] = serialize_ai_handoff(result.ai_handoff);
  out["warnings"] = serialize_tool_messages(result.warnings);
  out["errors"] = serialize_tool_messages(result.errors);
  return out;
}

}  // namespace kesto
