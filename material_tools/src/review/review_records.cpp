/*
 * Declares how the review records map to JSON fields for the jtf typed-record serializer, and
 * serializes a finished ReviewTemplateResult through it. Each fields() returns a function-local
 * static table, built on first use and reused afterwards, that pairs JSON keys with member
 * pointers. Every field in these tables is required. The result record nests the other records
 * (overview, findings, summary, HLSL summary and hand-off), so its serialization depends on each
 * table declared here.
 */
#include "review/review_records.h"

#include "json_text_files/typed_record.h"

namespace kesto {

// Takes the result as an rvalue and moves it into to_json_value, which leaves the caller's object
// moved-from. A failure comes back as the string side of the Result.
jtf::Result<jtf::Json, std::string> serialize_review_template_result(ReviewTemplateResult&& result) {
  return jtf::to_json_value(std::move(result));
}

}  // namespace kesto

// The JSON key "auto_fixable" carries the flag that review_finding_from_optimizer fills from the
// optimiser's auto_applicable. evidence_paths holds the JSON-pointer-style paths such as /nodes/3.
const std::vector<jtf::FieldDesc<kesto::ReviewFinding>>& jtf::RecordDecl<kesto::ReviewFinding>::fields() {
  using R = kesto::ReviewFinding;
  static const std::vector<FieldDesc<R>> f = {
      required_field("code", &R::code),
      required_field("category", &R::category),
      required_field("source", &R::source),
      required_field("severity", &R::severity),
      required_field("message", &R::message),
      required_field("suggestion", &R::suggestion),
      required_field("auto_fixable", &R::auto_fixable),
      required_field("evidence_paths", &R::evidence_paths),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::ReviewOverview>>& jtf::RecordDecl<kesto::ReviewOverview>::fields() {
  using R = kesto::ReviewOverview;
  static const std::vector<FieldDesc<R>> f = {
      required_field("shading_model", &R::shading_model),
      required_field("material_effect", &R::material_effect),
      required_field("exported_parameter_count", &R::exported_parameter_count),
      required_field("material_usage", &R::material_usage),
      required_field("supported_render_pass", &R::supported_render_pass),
      required_field("texture_expression_count", &R::texture_expression_count),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::ReviewSummary>>& jtf::RecordDecl<kesto::ReviewSummary>::fields() {
  using R = kesto::ReviewSummary;
  static const std::vector<FieldDesc<R>> f = {
      required_field("sample_risk", &R::sample_risk),
      required_field("variant_risk", &R::variant_risk),
      required_field("authoring_noise", &R::authoring_noise),
      required_field("finding_count", &R::finding_count),
      required_field("auto_fixable_count", &R::auto_fixable_count),
      required_field("create_instance_ready", &R::create_instance_ready),
      required_field("hlsl_checked", &R::hlsl_checked),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::ReviewHlslSummary>>& jtf::RecordDecl<kesto::ReviewHlslSummary>::fields() {
  using R = kesto::ReviewHlslSummary;
  static const std::vector<FieldDesc<R>> f = {
      required_field("included", &R::included),
      required_field("pass_count", &R::pass_count),
      required_field("warning_codes", &R::warning_codes),
  };
  return f;
}

// kind is the block's machine key, while title is the text chat_payload prints as the ### heading.
const std::vector<jtf::FieldDesc<kesto::ContextBlock>>& jtf::RecordDecl<kesto::ContextBlock>::fields() {
  using R = kesto::ContextBlock;
  static const std::vector<FieldDesc<R>> f = {
      required_field("kind", &R::kind),
      required_field("title", &R::title),
      required_field("content", &R::content),
  };
  return f;
}

// The hand-off keeps both the separate context blocks and the markdown built from them, so a
// consumer can use either form.
const std::vector<jtf::FieldDesc<kesto::AiHandoff>>& jtf::RecordDecl<kesto::AiHandoff>::fields() {
  using R = kesto::AiHandoff;
  static const std::vector<FieldDesc<R>> f = {
      required_field("transport_hint", &R::transport_hint),
      required_field("system_prompt", &R::system_prompt),
      required_field("user_prompt", &R::user_prompt),
      required_field("expected_output_sections", &R::expected_output_sections),
      required_field("context_blocks", &R::context_blocks),
      required_field("chat_payload_markdown", &R::chat_payload_markdown),
  };
  return f;
}

// The top-level review result: schema string, success flag and template path come first, then the
// nested records declared above, then warnings and errors as ToolMessage lists.
const std::vector<jtf::FieldDesc<kesto::ReviewTemplateResult>>& jtf::RecordDecl<kesto::ReviewTemplateResult>::fields() {
  using R = kesto::ReviewTemplateResult;
  // `hlsl` is written as null when HLSL was not asked for.
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("ok", &R::ok),
      required_field("template_path", &R::template_path),
      required_field("overview", &R::overview),
      required_field("findings", &R::findings),
      required_field("summary", &R::summary),
      required_field("hlsl", &R::hlsl),
      required_field("ai_handoff", &R::ai_handoff),
      required_field("warnings", &R::warnings),
      required_field("errors", &R::errors),
  };
  return f;
}
