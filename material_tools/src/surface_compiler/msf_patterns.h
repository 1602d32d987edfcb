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
// A token may begin with a blank outside ASCII (U+00A0, U+3000, ...), so the
// pattern as written tries every blank of a line's indent as the token's
// start, each try reading the rest of the blanks again: quadratic in the
// indent. Here the tries come in the same order, each in one pass, sharing
// group 1 (`(?|...)`); with q the first character after the blanks:
// 1. the token at q, exactly as written;
// 2. the token at the last blank, q-1 (`(?:\s(?=\s))*+` stops there);
// 3. a single blank token further left. Nothing can follow it but more blanks,
//    so the line must end in them: when a comment or the end of the text is at
//    q, at the last non-ASCII blank before q-1; otherwise at the last one
//    with a line feed after it among the ASCII blanks that follow, that line
//    feed being where its match ends. The lookaheads only pass over a blank
//    up to the next non-ASCII one, and what follows them is the tail as
//    written, so they choose the same blank and the same end;
// 4. once every way from a line start has failed, the search resumes after
//    its blanks.
inline constexpr std::string_view kStandaloneTokenPattern =
    R"re((?m)^(?|)re"
    R"re(\s*+([A-Za-z_][^\s{}();]*|[^\x00-\x7F][^\s{}();]*)\s*(?://.*)?$)re"
    R"re(|(?:\s(?=\s))*+([^\x00-\x7F][^\s{}();]*)\s*(?://.*)?$)re"
    R"re(|(?=\s*+(?://|\z))\s*([^\x00-\x7F])(?=\s)\s*(?://.*)?$)re"
    R"re(|\s*([^\x00-\x7F])(?=[\t\x{0B}-\r\x{20}]*+\n)\s*(?://.*)?$)re"
    R"re(|\s*+(*SKIP)(*FAIL)))re";

}  // namespace kesto
