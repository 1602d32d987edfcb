#pragma once
// `material_review_template`: a read-only review of one legacy ".mtp" template
// (parse summary, optimiser dry run, the review's own heuristics, optional HLSL
// export), graded into three risks and packaged as an AI hand-off.

#include "common/tool_error.h"
#include "review/review_records.h"
#include "tool_args/tool_args.h"

namespace kesto {

inline constexpr std::string_view kRecipeUnavailableCode = "review.recipe_unavailable";

ToolResult<ReviewTemplateResult> review_template(const ReviewTemplateArgs& args);

}  // namespace kesto
