/*
 * Builds the read-only review of one template in a fixed order: load and parse it once, run the
 * optimiser's analysis, collect findings from that analysis and from the review heuristics, and
 * optionally export HLSL. It then fills the overview and grades the summary from the finished
 * findings. The hand-off is built last because it reads the overview, summary, findings, HLSL
 * summary and warnings in their final state. A failure to load, parse or export HLSL returns that
 * error with no partial result, while an asked-for recipe review only adds a warning.
 */
#include "review/template_review.h"

#include <algorithm>
#include <utility>

#include "hlsl_exporter/hlsl_generator.h"
#include "json_text_files/json_key_path.h"
#include "optimizer/template_analysis.h"
#include "review/review_handoff.h"
#include "review/review_heuristics.h"
#include "template/parse_summary.h"
#include "template/template_loader.h"
#include "json_text_files/json.h"

namespace kesto {
namespace {

constexpr std::string_view kRecipeUnavailableMessage =
    "Recipe review was requested, but kesto-material-tools does not yet load recipe documents. Only .mtp and "
    "optional HLSL review were performed.";

// Fixed parse options for the review: graph, shader IR, runtime variants and parameter defaults
// are on, while custom functions and HLSL exportability are off. The HLSL check is
// export_summary's job when it is asked for.
ParseTemplateArgs review_parse_args(const ReviewTemplateArgs& args) {
  ParseTemplateArgs parse;
  parse.template_path = args.template_path;
  parse.template_content = args.template_content;
  parse.template_label = args.template_label;
  parse.include_graph = true;
  parse.include_shader_ir = true;
  parse.include_runtime_variant_summary = true;
  parse.include_parameter_defaults = true;
  parse.include_custom_functions = false;
  parse.include_hlsl_exportability = false;
  return parse;
}

// Keeps only the pass count and the warning codes of the generated HLSL; a generation failure
// becomes the tool's error.
ToolResult<ReviewHlslSummary> export_summary(const LoadedTemplate& loaded) {
  auto generated = generate_template_hlsl(loaded);
  if (!generated) return tool_error(std::move(generated).error());
  ReviewHlslSummary summary;
  summary.included = true;
  summary.pass_count = generated->passes.size();
  for (const auto& warning : generated->warnings) summary.warning_codes.push_back(warning.code);
  return summary;
}

}  // namespace

ToolResult<ReviewTemplateResult> review_template(const ReviewTemplateArgs& args) {
  // The summary, the dry run and the heuristics all read one loaded document:
  // a large template is read and parsed once, and the first error is the one
  // the summary would have reported.
  auto loaded = load_template_input(args.template_path, args.template_content, args.template_label);
  if (!loaded) return tool_error(std::move(loaded).error());
  auto parsed = parse_loaded_template(*loaded, review_parse_args(args));
  if (!parsed) return tool_error(std::move(parsed).error());
  const TemplateSummary& parse_summary = parsed->template_summary;
  // The optimiser's analysis of every goal, without its patch: the summary
  // has already refused a root that is not an object.
  const TemplateAnalysis analysis = analyze_template(loaded->root, resolve_goal_set({}));

  const jtf::Json& root = loaded->root;
  const auto nodes = jtf::json_array_elements(jtf::json_member(&root, "nodes"));
  const auto template_parameters = jtf::json_array_elements(jtf::json_member(&root, "TemplateParameters"));

  ReviewTemplateResult result;
  // Taken from the parse summary's identity, not from args.template_path.
  result.template_path = parse_summary.identity.template_path;
  for (const auto& finding : analysis.findings) result.findings.push_back(review_finding_from_optimizer(finding));
  const TextureReferences textures = collect_texture_references(nodes);
  for (auto& finding : duplicate_texture_findings(textures)) result.findings.push_back(std::move(finding));
  for (std::size_t j = 0; j < template_parameters.size(); ++j) {
    // The parameter's index is passed along with it; parameters that raise nothing give no
    // finding.
    if (auto finding = global_parameter_finding(template_parameters[j], j)) {
      result.findings.push_back(std::move(*finding));
    }
  }
  const std::uint64_t exported_count = parse_summary.parameters.exported.size();
  if (export_parameter_count_broad(exported_count)) {
    result.findings.push_back(export_parameter_broad_finding(exported_count));
  }

  if (args.include_hlsl) {
    auto hlsl = export_summary(*loaded);
    // An export failure fails the whole review instead of becoming a warning.
    if (!hlsl) return tool_error(std::move(hlsl).error());
    result.hlsl = std::move(*hlsl);
  }
  if (args.include_recipe) {
    result.warnings.push_back(ToolMessage{std::string(kRecipeUnavailableCode), std::string(kRecipeUnavailableMessage)});
  }

  const AuthoringSummary& authoring = parse_summary.authoring;
  ReviewOverview& overview = result.overview;
  overview.shading_model = authoring.shading_model;
  overview.material_effect = authoring.material_effect;
  overview.exported_parameter_count = exported_count;
  overview.material_usage = authoring.material_usage;
  overview.supported_render_pass = authoring.supported_render_pass;
  overview.texture_expression_count = textures.texture_expression_count;

  ReviewSummary& summary = result.summary;
  // Grading must come after the last push to findings, or the risks and counts would miss
  // findings.
  summary.sample_risk = grade_sample_risk(result.findings);
  summary.variant_risk = grade_variant_risk(result.findings, authoring.material_usage,
                                            authoring.supported_render_pass, authoring.material_effect);
  summary.authoring_noise = grade_authoring_noise(result.findings, exported_count);
  summary.finding_count = result.findings.size();
  // count_if returns a signed difference, which is cast to the field's unsigned type.
  summary.auto_fixable_count = static_cast<std::uint64_t>(std::count_if(
      result.findings.begin(), result.findings.end(), [](const ReviewFinding& finding) { return finding.auto_fixable; }));
  summary.create_instance_ready = parse_summary.capabilities.can_create_instance;
  summary.hlsl_checked = args.include_hlsl;

  // Errors are not passed to the hand-off; warnings are, including the recipe warning added above.
  result.ai_handoff = build_review_handoff(ReviewHandoffInput{parse_summary, args.review_goal, result.overview,
                                                              result.summary, result.findings, result.hlsl,
                                                              result.warnings});
  return result;
}

}  // namespace kesto
