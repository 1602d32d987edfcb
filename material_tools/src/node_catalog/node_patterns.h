#pragma once
// The two source forms that register an expression node kind, as compiled
// patterns, and the scan that turns their matches into node records.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/result.h"
#include "node_catalog/editor_node.h"

namespace kesto {

inline constexpr std::string_view register_expression_pattern =
    R"(RegisterExpression\(\s*\"([^\"]+)\"\s*,\s*u8?\"([^\"]+)\")";
inline constexpr std::string_view declare_expression_pattern =
    R"(DECLARE_EXPRESSION\(\s*([A-Za-z0-9_]+)\s*,\s*([^\)]+?)\s*\))";

// The pattern as the engine runs it: `\s` spelt out as the Unicode White_Space
// set (see common/unicode_pattern.h), and the blanks and lazy run up to a
// closing parenthesis, `\s*([^\)]+?)\s*\)`, in a form that captures the
// same text and reads each character a bounded number of times, where the
// lazy form retries from every character of a run (quadratic in its length,
// and the engine gives up on long runs).
std::string engine_pattern(std::string_view pattern);

// The character that every match ends with: the last character of a pattern
// without alternatives when it is an escaped ASCII punctuation character; 0
// otherwise.
char closing_character(std::string_view pattern);

// The literal text that every match begins with (escapes resolved; a last
// character that a quantifier repeats is not part of it); empty when the
// pattern opens with anything else.
std::string leading_literal(std::string_view pattern);

// A pattern compiled once (UTF, Unicode classes, JIT when the platform has it)
// that serves any number of texts. Texts must be valid UTF-8.
class SourcePattern {
 public:
  // On failure the error is the engine's message and the offset it names.
  static jtf::Result<SourcePattern, std::string> compile(std::string_view pattern);
  SourcePattern(SourcePattern&&) noexcept;
  SourcePattern& operator=(SourcePattern&&) noexcept;
  ~SourcePattern();

  // The part of a text that holds every match: up to the last closing
  // character of the pattern. Searching only there finds the same matches
  // and spares a try at every opening that no closing character follows.
  std::string_view searchable_part(std::string_view text) const;

  // The leftmost match that starts at or after `from`: true with its end
  // offset and its capture groups (group 0 first; a group that took no part is
  // empty), false when there is none, the engine's message when it gave up.
  jtf::Result<bool, std::string> find(std::string_view text, std::size_t from, std::size_t& match_end,
                                      std::vector<std::string_view>& groups) const;

 private:
  struct Compiled;
  explicit SourcePattern(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

enum class NodeForm { Registration, Declaration };

// Appends one node per accepted match, left to right, each search resuming
// where the previous match ended. Fails only when the engine gave up, with
// its message.
jtf::Result<void, std::string> scan_source_for_nodes(std::vector<EditorNode>& nodes, std::string_view text,
                                                    const SourcePattern& pattern, NodeForm form);

}  // namespace kesto
