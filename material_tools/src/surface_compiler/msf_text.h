#pragma once
// The lexical layer under every reader of ".msf" text: comment masking that
// keeps byte positions, the keyword-block finder, quoted names and dedenting.
// Every position these functions cut at lies next to an ASCII character, so
// every piece they return is valid UTF-8 when the input is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/tool_error.h"

namespace kesto {

struct MsfBlock {
  std::string header;  // between the keyword and "{", trimmed, from the unmasked text
  std::string body;    // between the braces, trimmed, comments still in it
  std::size_t end = 0; // just after the closing brace
};

// A copy of `text` of the same length with "//", "/* */" and "#" comments
// turned into spaces (line feeds kept); string literals stay as they are.
std::string mask_hlsl_comments(std::string_view text);

// The first block `keyword { ... }` whose keyword begins a line at or after
// `start`. `masked` is mask_hlsl_comments(text). No block is std::nullopt.
ToolResult<std::optional<MsfBlock>> find_msf_block(std::string_view text, std::string_view masked,
                                                   std::string_view keyword, std::size_t start);

// The text between the first two double quotes, if there are two.
std::optional<std::string> first_quoted_string(std::string_view text);

// Removes the indentation common to the non-blank lines (counted in
// characters), blanks blank lines, strips line ends and trims the result.
std::string dedent_block(std::string_view text);

// Lines split at line feeds, a carriage return before a line feed dropped; the
// text after the last line feed counts only when it is not empty.
template <class F>
void for_each_msf_line(std::string_view text, F&& visit) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    if (last) break;
    begin = end + 1;
  }
}

}  // namespace kesto
