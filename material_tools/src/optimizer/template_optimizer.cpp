#include "optimizer/template_optimizer.h"

#include <set>
#include <string_view>
#include <utility>

#include "common/json_fields.h"
#include "json_text_files/json.h"

namespace kesto {
namespace {

constexpr std::string_view kRootNotObject = ".mtp root is not an object";
constexpr std::string_view kInlineReadOnly =
    "apply=true requires a real template_path; inline template_content is read-only";
constexpr std::string_view kNoSafeChangesCode = "optimizer.no_safe_changes";
constexpr std::string_view kNoSafeChangesMessage =
    "No safe auto-applicable changes were found for the requested goals.";

}  // namespace

ToolResult<OptimizeTemplateResult> optimize_loaded_template(LoadedTemplate& loaded,
                                                            const std::vector<std::string>& goals, bool apply) {
  if (!loaded.root.is_object()) return tool_error(ToolError::invalid_input(std::string(kRootNotObject)));
  const std::set<std::string> goal_set = resolve_goal_set(goals);
  TemplateAnalysis analysis = analyze_template(loaded.root, goal_set);

  OptimizeTemplateResult result;
  result.template_path = loaded.display_path;
  result.goals.assign(goal_set.begin(), goal_set.end());
  result.findings = std::move(analysis.findings);
  result.patch = patch_for_removals(analysis.removals);
  if (!apply) return result;

  if (result.patch.operations.empty()) {
    result.warnings.push_back(ToolMessage{std::string(kNoSafeChangesCode), std::string(kNoSafeChangesMessage)});
    return result;
  }
  if (!loaded.source_path) return tool_error(ToolError::invalid_input(std::string(kInlineReadOnly)));
  if (auto done = apply_template_removals(loaded.root, analysis.removals); !done) {
    return tool_error(std::move(done).error());
  }
  if (auto written = write_optimized_template(*loaded.source_path, loaded.root); !written) {
    return tool_error(std::move(written).error());
  }
  result.applied = true;
  return result;
}

ToolResult<OptimizeTemplateResult> optimize_template(const OptimizeTemplateArgs& args) {
  auto loaded = load_template_input(args.template_path, args.template_content, args.template_label);
  if (!loaded) return tool_error(std::move(loaded).error());
  return optimize_loaded_template(*loaded, args.goals, args.apply);
}

jtf::Json serialize_optimizer_finding(const OptimizerFinding& finding) {
  jtf::Json out = jtf::Json::object();
  out["code"] = finding.code;
  out["goal"] = finding.goal;
  out["severity"] = finding.severity;
  out["message"] = finding.message;
  out["auto_applicable"] = finding.auto_applicable;
  out["patch_paths"] = string_array(finding.patch_paths);
  return out;
}

jtf::Result<jtf::Json, std::string> serialize_optimize_template_result(const OptimizeTemplateResult& result) {
  jtf::Json findings = jtf::Json::array();
  for (const auto& finding : result.findings) findings.push_back(serialize_optimizer_finding(finding));
  jtf::Json out = jtf::Json::object();
  out["schema"] = result.schema;
  out["ok"] = result.ok;
  out["template_path"] = result.template_path;
  out["goals"] = string_array(result.goals);
  out["applied"] = result.applied;
  out["findings"] = std::move(findings);
  out["patch"] = serialize_json_patch(result.patch);
  out["warnings"] = serialize_tool_messages(result.warnings);
  out["errors"] = serialize_tool_messages(result.errors);
  return out;
}

}  // namespace kesto
