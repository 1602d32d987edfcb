/*
 * Runs the template optimiser tool. optimize_template loads the template from a path or from
 * inline content and passes it on to optimize_loaded_template. That function analyses it for the
 * resolved goals and turns the analysis removals into a JSON patch. Only when apply is set and the
 * patch has operations are the same removals made on the loaded root, which is then written back
 * over its source file. The two record tables tell the shared typed writer how
 * serialize_optimize_template_result turns findings and results into JSON.
 */
#include "optimizer/template_optimizer.h"

#include <set>
#include <string_view>
#include <utility>

#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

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
  // The analysis and the patch both assume an object root, so a non-object root fails before any
  // goal is resolved.
  if (!loaded.root.is_object()) return tool_error(ToolError::invalid_input(std::string(kRootNotObject)));
  const std::set<std::string> goal_set = resolve_goal_set(goals);
  TemplateAnalysis analysis = analyze_template(loaded.root, goal_set);

  OptimizeTemplateResult result;
  result.template_path = loaded.display_path;
  // The reported goals are the resolved set in byte order, so an empty request lists all three
  // goals.
  result.goals.assign(goal_set.begin(), goal_set.end());
  result.findings = std::move(analysis.findings);
  // The patch is built from positions in the template as loaded, before anything is removed, and
  // is returned whether or not apply is set.
  result.patch = patch_for_removals(analysis.removals);
  // Without apply the result is a preview: findings and patch are filled in, applied stays false
  // and no file is touched.
  if (!apply) return result;

  // Nothing to apply is a warning, not an error: ok stays true and applied stays false. This check
  // comes before the source-path check, so inline content with apply=true still succeeds here.
  if (result.patch.operations.empty()) {
    result.warnings.push_back(ToolMessage{std::string(kNoSafeChangesCode), std::string(kNoSafeChangesMessage)});
    return result;
  }
  if (!loaded.source_path) return tool_error(ToolError::invalid_input(std::string(kInlineReadOnly)));
  // The removals change the caller's loaded.root in place, and a failure returns its error without
  // writing the file.
  if (auto done = apply_template_removals(loaded.root, analysis.removals); !done) {
    return tool_error(std::move(done).error());
  }
  if (auto written = write_optimized_template(*loaded.source_path, loaded.root); !written) {
    return tool_error(std::move(written).error());
  }
  // applied is set only after the file write has succeeded.
  result.applied = true;
  return result;
}

ToolResult<OptimizeTemplateResult> optimize_template(const OptimizeTemplateArgs& args) {
  auto loaded = load_template_input(args.template_path, args.template_content, args.template_label);
  if (!loaded) return tool_error(std::move(loaded).error());
  return optimize_loaded_template(*loaded, args.goals, args.apply);
}

jtf::Result<jtf::Json, std::string> serialize_optimize_template_result(const OptimizeTemplateResult& result) {
  return jtf::to_json_value(result);
}

}  // namespace kesto

// Every finding field is required, listed in struct order; the table is built on the first call
// and returned by reference afterwards.
const std::vector<jtf::FieldDesc<kesto::OptimizerFinding>>& jtf::RecordDecl<kesto::OptimizerFinding>::fields() {
  using R = kesto::OptimizerFinding;
  static const std::vector<FieldDesc<R>> f = {
      required_field("code", &R::code),
      required_field("goal", &R::goal),
      required_field("severity", &R::severity),
      required_field("message", &R::message),
      required_field("auto_applicable", &R::auto_applicable),
      required_field("patch_paths", &R::patch_paths),
  };
  return f;
}

// All nine result fields are required, including schema, which the struct always fills with its
// default.
const std::vector<jtf::FieldDesc<kesto::OptimizeTemplateResult>>&
jtf::RecordDecl<kesto::OptimizeTemplateResult>::fields() {
  using R = kesto::OptimizeTemplateResult;
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("ok", &R::ok),
      required_field("template_path", &R::template_path),
      required_field("goals", &R::goals),
      required_field("applied", &R::applied),
      required_field("findings", &R::findings),
      required_field("patch", &R::patch),
      required_field("warnings", &R::warnings),
      required_field("errors", &R::errors),
  };
  return f;
}
