#pragma once
// `material_optimize_template`: findings about removable structure of a legacy
// ".mtp" template, a JSON patch of remove operations, and on request the
// patched template written back over its file.

#include <string>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "json_text_files/record_decl.h"
#include "optimizer/template_analysis.h"
#include "optimizer/template_patch.h"
#include "template/template_loader.h"
#include "tool_args/tool_args.h"

namespace kesto {

struct OptimizeTemplateResult {
  std::string schema = "qv.material.optimize_template.result/v1alpha1";
  bool ok = true;
  std::string template_path;
  std::vector<std::string> goals;
  bool applied = false;
  std::vector<OptimizerFinding> findings;
  JsonPatch patch;
  std::vector<ToolMessage> warnings;
  std::vector<ToolMessage> errors;
};

ToolResult<OptimizeTemplateResult> optimize_template(const OptimizeTemplateArgs& args);

// The same tool on a template that the caller has loaded already. With `apply`
// the removals are made on `loaded.root` itself before it is written.
ToolResult<OptimizeTemplateResult> optimize_loaded_template(LoadedTemplate& loaded,
                                                            const std::vector<std::string>& goals, bool apply);

jtf::Result<jtf::Json, std::string> serialize_optimize_template_result(const OptimizeTemplateResult& result);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, OptimizerFinding);
JTF_DECLARE_RECORD(kesto, OptimizeTemplateResult);
