/*
 * Produces the review's own findings and risk grades. Optimiser findings are restated with a
 * category and suggestion looked up by code. The graph walk maps each texture path to the
 * TextureExpression nodes that sample it and reports paths seen twice or more. TemplateParameters
 * entries with GLOBAL_ or SYS_ names, and broad export counts, give authoring findings. The grade
 * functions then read the finished list by code prefix or by membership in kAuthoringNoiseCodes,
 * so findings must be collected before grading.
 */
#include "review/review_heuristics.h"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/core.h>

#include "common/inline_text.h"
#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"

namespace kesto {
namespace {

// The tables keep their texts inline (see common/inline_text.h).
using Name = InlineText<40>;

// One row per known optimiser code: the category and suggestion the review attaches to findings
// with that code.
struct OptimizerCodeRow {
  Name code;
  Name category;
  InlineText<128> suggestion;
};

constexpr std::array<OptimizerCodeRow, 6> kOptimizerCodes = {{
    {"dead.parameter", "structure",
     "Remove unused TemplateParameters exports so .mil instances only expose real controls."},
    {"inactive.pass_input", "structure",
     "Remove inactive Main inputs or narrow SupportedRenderPass so the graph only authors active outputs."},
    {"empty.parameter_group", "structure", "Delete empty parameter groups to reduce Inspector noise."},
    {"dangling.parameter_group_ref", "structure",
     "Delete stale parameter-group references after removing dead exports."},
    {"variant.render_pass_broad", "runtime",
     "Disable render-pass families that are not required by the runtime path."},
    {"variant.material_usage_broad", "runtime",
     "Limit MaterialUsage to the smallest set the material actually ships with."},
}};
// Fallback row for codes absent from kOptimizerCodes. Its empty code is never matched, because the
// lookup scans only kOptimizerCodes.
constexpr OptimizerCodeRow kOtherOptimizerCode = {
    "", "structure", "Review the reported issue and simplify the template structure where possible."};

struct PassFamilyRow {
  Name pass;
  Name family;
};

// Sticker passes folded into shared families for variant grading. The three pre/post passes all
// count as Mask, so supporting all three adds one family, not three.
constexpr std::array<PassFamilyRow, 4> kReviewPassFamilies = {{
    {"TransparentStickerForward", "Forward"},
    {"TransparentStickerPrePass", "Mask"},
    {"TransparentStickerPrePass2", "Mask"},
    {"TransparentStickerPostPass", "Mask"},
}};

constexpr std::array<Name, 5> kAuthoringNoiseCodes = {
    "dead.parameter", "empty.parameter_group", "dangling.parameter_group_ref", "authoring.export_parameter_broad",
    "authoring.global_parameter_exposed"};

// Case-sensitive starts_with prefixes that mark a parameter as a system or global control.
constexpr std::array<Name, 2> kGlobalPrefixes = {"GLOBAL_", "SYS_"};

// Both thresholds are strict: more than 12 exports is broad, and more than 20 is very broad.
// Exactly 12 exports raises nothing.
constexpr std::uint64_t kBroadExportCount = 12;
constexpr std::uint64_t kVeryBroadExportCount = 20;

std::string_view string_or_empty(const jtf::Json& object, std::string_view key) {
  const std::string* text = jtf::json_string_member(&object, key);
  return text != nullptr ? std::string_view(*text) : std::string_view{};
}

bool has_global_prefix(std::string_view text) {
  return std::any_of(kGlobalPrefixes.begin(), kGlobalPrefixes.end(),
                     [&](std::string_view prefix) { return text.starts_with(prefix); });
}

std::size_t count_with_prefix(const std::vector<ReviewFinding>& findings, std::string_view prefix) {
  return static_cast<std::size_t>(std::count_if(findings.begin(), findings.end(), [&](const ReviewFinding& finding) {
    return std::string_view(finding.code).starts_with(prefix);
  }));
}

}  // namespace

// Scans kOptimizerCodes linearly. An unknown code gets category "structure" and the generic
// suggestion. Code, severity, message, auto-fix flag and patch paths pass through unchanged, with
// source fixed to "optimizer".
ReviewFinding review_finding_from_optimizer(const OptimizerFinding& finding) {
  const auto row = std::find_if(kOptimizerCodes.begin(), kOptimizerCodes.end(),
                                [&](const OptimizerCodeRow& entry) { return entry.code == finding.code; });
  const OptimizerCodeRow& known = row != kOptimizerCodes.end() ? *row : kOtherOptimizerCode;
  return ReviewFinding{finding.code,
                       std::string(known.category),
                       "optimizer",
                       finding.severity,
                       finding.message,
                       std::string(known.suggestion),
                       finding.auto_applicable,
                       finding.patch_paths};
}

// A node counts when description.ExpressionType is "TextureExpression". It is tallied even without
// a tex2d property, so texture_expression_count can exceed the nodes listed in nodes_by_path. The
// recorded index is the node's position in `nodes`, matching the /nodes/{i} evidence paths. Map
// keys view strings inside `nodes`, so those nodes must outlive the result.
TextureReferences collect_texture_references(std::span<const jtf::Json> nodes) {
  TextureReferences references;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const jtf::Json& node = nodes[i];
    const std::string* expression_type = jtf::json_string_member(jtf::json_member(&node, "description"), "ExpressionType");
    if (expression_type == nullptr || *expression_type != "TextureExpression") continue;
    ++references.texture_expression_count;
    const auto properties = jtf::json_array_elements(jtf::json_member(&node, "property"));
    // Only the node's first texture property says what it samples.
    const auto texture = std::find_if(properties.begin(), properties.end(), [](const jtf::Json& property) {
      const std::string* name = jtf::json_string_member(&property, "Name");
      return name != nullptr && *name == "tex2d";
    });
    if (texture == properties.end()) continue;
    if (const std::string* path = jtf::json_string_member(&*texture, "Value")) {
      references.nodes_by_path[*path].push_back(i);
    }
  }
  return references;
}

// Severity scales with repetition: exactly two nodes is "info", and three or more is "warning".
// Evidence lists one /nodes/{index} path per sampling node.
ReviewFinding duplicate_texture_finding(std::string_view path, const std::vector<std::size_t>& node_indices) {
  ReviewFinding finding;
  finding.code = "sample.duplicate_texture_expression";
  finding.category = "structure";
  finding.source = "graph";
  finding.severity = node_indices.size() == 2 ? "info" : "warning";
  finding.message = fmt::format(
      "Texture path {} is referenced by {} TextureExpression nodes, which is a candidate for duplicate sampling if "
      "UV and sampler state are equivalent.",
      path, node_indices.size());
  finding.suggestion =
      "Fan out a single TextureExpression where possible instead of repeating texture nodes that sample the same "
      "texture.";
  for (const std::size_t index : node_indices) finding.evidence_paths.push_back(fmt::format("/nodes/{}", index));
  return finding;
}

std::vector<ReviewFinding> duplicate_texture_findings(const TextureReferences& references) {
  std::vector<ReviewFinding> findings;
  for (const auto& [path, node_indices] : references.nodes_by_path) {
    if (node_indices.size() >= 2) findings.push_back(duplicate_texture_finding(path, node_indices));
  }
  return findings;
}

// Flags the parameter when either its Name or its ExportName starts with a global prefix;
// otherwise there is no finding. Evidence points at its index, e.g. position 3 gives
// /TemplateParameters/3.
std::optional<ReviewFinding> global_parameter_finding(const jtf::Json& parameter, std::size_t position) {
  const std::string_view name = string_or_empty(parameter, "Name");
  const std::string_view export_name = string_or_empty(parameter, "ExportName");
  if (!has_global_prefix(name) && !has_global_prefix(export_name)) return std::nullopt;
  ReviewFinding finding;
  finding.code = "authoring.global_parameter_exposed";
  finding.category = "structure";
  finding.source = "template_parameters";
  finding.severity = "warning";
  // The message names the export, also when only the internal name gave it away.
  finding.message = fmt::format(
      "Template parameter {} looks like a system/global control and may not belong in the instance-facing "
      "parameter list.",
      export_name);
  finding.suggestion =
      "Keep technical GLOBAL_/SYS_ controls inside the template unless artists genuinely need them on .mil "
      "instances.";
  finding.evidence_paths.push_back(fmt::format("/TemplateParameters/{}", position));
  return finding;
}

bool export_parameter_count_broad(std::uint64_t exported_parameter_count) {
  return exported_parameter_count > kBroadExportCount;
}

ReviewFinding export_parameter_broad_finding(std::uint64_t exported_parameter_count) {
  ReviewFinding finding;
  finding.code = "authoring.export_parameter_broad";
  finding.category = "structure";
  finding.source = "template_parameters";
  // Thirteen to twenty exports give "info", and twenty-one or more give "warning".
  finding.severity = exported_parameter_count > kVeryBroadExportCount ? "warning" : "info";
  finding.message = fmt::format(
      "Template exports {} parameters, which can create instance-editor noise and make .mil maintenance harder.",
      exported_parameter_count);
  finding.suggestion =
      "Keep TemplateParameters focused on the controls artists change frequently and fold technical values back "
      "into the template graph.";
  finding.evidence_paths.push_back("/TemplateParameters");
  return finding;
}

std::string review_pass_family(std::string_view pass) {
  for (const auto& row : kReviewPassFamilies) {
    if (row.pass == pass) return std::string(row.family);
  }
  return std::string(pass);
}

// Counts sample.* findings: none is "low", one is "medium", and two or more is "high".
std::string grade_sample_risk(const std::vector<ReviewFinding>& findings) {
  const std::size_t samples = count_with_prefix(findings, "sample.");
  if (samples == 0) return "low";
  return samples == 1 ? "medium" : "high";
}

// More than three usages is "high" before anything else. With at most one pass family and effect
// "Default", the grade is "low" only for at most one usage and no variant.* finding; otherwise it
// is "medium". Any other setup is "medium" with up to one variant finding and "high" beyond that.
// Example: TransparentStickerPrePass plus TransparentStickerPostPass form one Mask family, so with
// Default, one usage and no variant findings the grade is low.
std::string grade_variant_risk(const std::vector<ReviewFinding>& findings,
                               const std::vector<std::string>& material_usage,
                               const std::vector<std::string>& supported_render_pass,
                               std::string_view material_effect) {
  const std::size_t usages = material_usage.size();
  const std::size_t variant_findings = count_with_prefix(findings, "variant.");
  std::set<std::string> families;
  for (const auto& pass : supported_render_pass) families.insert(review_pass_family(pass));

  if (usages > 3) return "high";
  if (families.size() <= 1 && material_effect == "Default") {
    return usages <= 1 && variant_findings == 0 ? "low" : "medium";
  }
  return variant_findings <= 1 ? "medium" : "high";
}

// Takes the worse of two signals. More than 20 exports or three noise findings gives "high"; more
// than 12 exports or any noise finding gives "medium". Example: 15 exports and no noise findings
// give medium.
std::string grade_authoring_noise(const std::vector<ReviewFinding>& findings, std::uint64_t exported_parameter_count) {
  const auto noise = std::count_if(findings.begin(), findings.end(), [](const ReviewFinding& finding) {
    return std::find(kAuthoringNoiseCodes.begin(), kAuthoringNoiseCodes.end(), finding.code) !=
           kAuthoringNoiseCodes.end();
  });
  if (exported_parameter_count > kVeryBroadExportCount || noise >= 3) return "high";
  if (exported_parameter_count > kBroadExportCount || noise >= 1) return "medium";
  return "low";
}

}  // namespace kesto
