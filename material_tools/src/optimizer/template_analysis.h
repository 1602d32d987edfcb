#pragma once
// The optimiser's analysis of a legacy ".mtp" template: findings about
// removable structure per goal, and the removals that a patch would make.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json_text_files/json_fwd.h"
#include "optimizer/template_patch.h"

namespace kesto {

inline constexpr std::string_view kGoalTrimUnusedPassInputs = "trim_unused_pass_inputs";
inline constexpr std::string_view kGoalReduceVariantCount = "reduce_variant_count";
inline constexpr std::string_view kGoalRemoveDeadParameters = "remove_dead_parameters";

struct OptimizerFinding {
  std::string code;
  std::string goal;
  std::string severity;  // "warning" or "info"
  std::string message;
  bool auto_applicable = false;
  std::vector<std::string> patch_paths;  // one path exactly when auto_applicable
};

struct TemplateAnalysis {
  std::vector<OptimizerFinding> findings;
  TemplateRemovals removals;
};

// Each name trimmed, blank names dropped, order kept.
std::vector<std::string> normalize_goals(const std::vector<std::string>& goals);
// The goals that run: all three for an empty list, else the normalised names
// without repeats in byte order (unknown names included; they change nothing).
std::set<std::string> resolve_goal_set(const std::vector<std::string>& goals);

// The family of a SupportedRenderPass name: "Forward", "Bloom", "Mask" or none.
std::optional<std::string> render_pass_family(std::string_view pass);

// Texts of the `Value`s of node properties named exactly "uid"; the views point into `nodes`.
std::unordered_set<std::string_view> collect_uid_set(std::span<const jtf::Json> nodes);
// The text `Name`s of the entries; the views point into `entries`.
std::unordered_set<std::string_view> collect_object_names(std::span<const jtf::Json> entries);

// The analyses of the goal set over a template root that is a JSON object.
TemplateAnalysis analyze_template(const jtf::Json& root, const std::set<std::string>& goals);

}  // namespace kesto
