#pragma once
// The fixed patterns of the surface compiler that read whole sources, in the
// form the engine runs. Each captures exactly what the pattern as written
// captures, in time linear in the text:
// - possessive runs (`*+`, `++`) where giving characters back can never lead
//   to a match, so the engine never backtracks over a long run;
// - `(*SKIP)` after the blanks at a line start: when a try from a line start
//   fails, every line start in the blanks it passed leads to the same place
//   and fails the same way, so the search resumes after them instead of
//   reading the blanks once per line;
// - `(*COMMIT)` once the run up to a closing brace has reached the end of the
//   text: no later start can find one either.

#include <string_view>

namespace kesto {

// (?m)^\s*Shader\s+"([^"]+)"
inline constexpr std::string_view kShaderPattern = R"re((?m)^\s*+(*SKIP)Shader\s++"([^"]++)")re";

// (?m)Group\s+"([^"]+)"\s*\{([^}]*)\}
inline constexpr std::string_view kGroupPattern = R"re((?m)Group\s++"([^"]++)"\s*+\{([^}]*+)(*COMMIT)\})re";

// (?m)^\s*(input|surface)\s*(?://.*)?$
inline constexpr std::string_view kStandaloneNamespacePattern =
    R"re((?m)^\s*+(*SKIP)(input|surface)\s*(?://.*)?$)re";

// (?m)^\s*([A-Za-z_][^\s{}();]*|[^\x00-\x7F][^\s{}();]*)\s*(?://.*)?$
// A token may begin with a blank outside ASCII, so the blanks before it stay
// as written; only once every way from a line start has failed does the
// search resume after its blanks.
inline constexpr std::string_view kStandaloneTokenPattern =
    R"re((?m)^(?:\s*([A-Za-z_][^\s{}();]*|[^\x00-\x7F][^\s{}();]*)\s*(?://.*)?$|\s*+(*SKIP)(*FAIL)))re";

}  // namespace kesto
