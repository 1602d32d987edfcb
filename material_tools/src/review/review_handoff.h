#pragma once
// The AI hand-off of a template review: prompts, context blocks and the
// markdown payload that a chat assistant receives as its user message.

#include <optional>
#include <string_view>
#include <vector>

#include "common/tool_message.h"
#include "review/review_records.h"
#include "template/parse_summary.h"

namespace kesto {

// Everything the hand-off restates; all owned by the calling review.
struct ReviewHandoffInput {
  const TemplateSummary& parse_summary;  // identity, main connections, candidates, exported parameters
  std::string_view review_goal;
  const ReviewOverview& overview;
  const ReviewSummary& summary;
  const std::vector<ReviewFinding>& findings;
  const std::optional<ReviewHlslSummary>& hlsl;
  const std::vector<ToolMessage>& warnings;
};

// Exported parameters listed one per line; the rest are only counted.
inline constexpr std::size_t kHandoffParameterLines = 16;

AiHandoff build_review_handoff(const ReviewHandoffInput& input);

}  // namespace kesto
