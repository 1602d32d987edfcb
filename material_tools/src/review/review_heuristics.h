#pragma once
// The review's own evidence: optimiser findings restated, duplicated texture
// sampling in the graph, parameters that look like system controls, export
// breadth, and the three risk grades drawn from the finding list.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/json_fwd.h"
#include "optimizer/template_analysis.h"
#include "review/review_records.h"

namespace kesto {

ReviewFinding review_finding_from_optimizer(const OptimizerFinding& finding);

struct TextureReferences {
  // Texture path -> indices of the nodes that sample it, in node order; the
  // views point into the nodes that were walked.
  std::map<std::string_view, std::vector<std::size_t>> nodes_by_path;
  std::uint64_t texture_expression_count = 0;
};

// `nodes` is the root's "nodes" array; every element counts for the node index.
TextureReferences collect_texture_references(std::span<const jtf::Json> nodes);
ReviewFinding duplicate_texture_finding(std::string_view path, const std::vector<std::size_t>& node_indices);
// One finding per texture path sampled by two or more nodes, in byte order of the path.
std::vector<ReviewFinding> duplicate_texture_findings(const TextureReferences& references);

// `parameter` is an element of "TemplateParameters" at `position`.
std::optional<ReviewFinding> global_parameter_finding(const jtf::Json& parameter, std::size_t position);
ReviewFinding export_parameter_broad_finding(std::uint64_t exported_parameter_count);
// Whether the export count calls for `export_parameter_broad_finding`.
bool export_parameter_count_broad(std::uint64_t exported_parameter_count);

// The review's own family of a render pass: sticker passes fold into "Forward"
// and "Mask", every other name is a family of its own.
std::string review_pass_family(std::string_view pass);

std::string grade_sample_risk(const std::vector<ReviewFinding>& findings);
std::string grade_variant_risk(const std::vector<ReviewFinding>& findings,
                               const std::vector<std::string>& material_usage,
                               const std::vector<std::string>& supported_render_pass,
                               std::string_view material_effect);
std::string grade_authoring_noise(const std::vector<ReviewFinding>& findings, std::uint64_t exported_parameter_count);

}  // namespace kesto
