#pragma once
// The parameter declarations of a Properties body: every match of the
// declaration pattern
//
//   (?m)^\s*((?:\[(?:HideInInspector|Hidden)\]\s*)*)([A-Za-z_][A-Za-z0-9_]*)\s*\("([^"]*)",\s*([^\)]+(?:\([^\)]*\))?)\)\s*=\s*(.+?)\s*$
//
// with exactly the captures a backtracking engine gives it, in time linear in
// the text. Run as written, the pattern reads the rest of the text from every
// line of an unclosed declaration again, backtracks through every "(" of it,
// and retries the lazy default from every blank of a long run; the engine
// then takes minutes or gives up. Here the engine finds the part up to the
// label's comma, where it never backtracks, and the type and the default
// are read by hand, where each "first ')' ahead" and each reading of the
// default serves every declaration that leads to it.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"

namespace kesto {

struct PropertyDeclarationMatch {
  // Group 0 (the whole match) and the five capture groups, each as byte
  // offsets into the searched text.
  std::array<std::size_t, 6> begin{};
  std::array<std::size_t, 6> end{};

  std::string_view group(std::string_view text, std::size_t index) const {
    return text.substr(begin[index], end[index] - begin[index]);
  }
};

// The part of the pattern that the engine runs: up to the comma after the
// label. `(*SKIP)`: when a try fails after the attributes, every line that
// starts before the name leads to the same name and fails the same way.
inline constexpr std::string_view kPropertyHeadPattern =
    R"re((?m)^\s*+((?:\[(?:HideInInspector|Hidden)\]\s*+)*+)(*SKIP)([A-Za-z_][A-Za-z0-9_]*+)\s*+\("([^"]*+)",)re";

// Every match in `text` (valid UTF-8), left to right, without overlap. Fails
// (invalid input) with "compile property regex: {}" when the engine rejects
// the head pattern, and with "match property regex: {}" and the engine's
// message when it gives up on the text.
ToolResult<std::vector<PropertyDeclarationMatch>> find_property_declarations(std::string_view text);

}  // namespace kesto
