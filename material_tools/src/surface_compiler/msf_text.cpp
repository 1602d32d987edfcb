/*
 * Lexical helpers for .msf text that all work on byte positions. mask_hlsl_comments returns a copy
 * of the same length with comments blanked. That lets find_msf_block look for keywords, braces and
 * quotes in the masked copy while cutting header and body from the original text at the same
 * offsets. A caller can pass a block's end back in as the next start. dedent_block splits lines
 * with for_each_msf_line and strips the indentation they share.
 */
#include "surface_compiler/msf_text.h"

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "json_text_files/text.h"

namespace kesto {

namespace {

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the character starting at byte `i` is Unicode white space.
bool whitespace_at(std::string_view text, std::size_t i) {
  char32_t cp = 0;
  jtf::decode_utf8_at(text, i, cp);
  return jtf::is_unicode_whitespace(cp);
}

// Steps by whole UTF-8 sequences and returns the first position whose character is not Unicode
// white space, or `end` when the rest of the range is blank.
std::size_t skip_leading_whitespace(std::string_view text, std::size_t i, std::size_t end) {
  while (i < end) {
    char32_t cp = 0;
    const std::size_t length = jtf::decode_utf8_at(text, i, cp);
    if (!jtf::is_unicode_whitespace(cp)) break;
    i += length;
  }
  return i;
}

std::string trimmed(std::string_view text) { return std::string(jtf::trim_unicode_whitespace(text)); }

// A quote preceded by a backslash neither opens nor closes a string, inside or
// outside one alike.
bool flips_string(std::string_view text, std::size_t i) { return i == 0 || text[i - 1] != '\\'; }

}  // namespace

std::string mask_hlsl_comments(std::string_view text) {
  std::string out(text);
  bool in_string = false;
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Returns the line feed's position (or n), so the main loop then steps over the kept line feed.
  auto blank_to_line_end = [&](std::size_t from) {
    std::size_t j = from;
    while (j < n && text[j] != '\n') out[j++] = ' ';
    return j;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      if (flips_string(text, i)) in_string = !in_string;
      ++i;
      continue;
    }
    if (in_string) {
      ++i;
      continue;
    }
    if (c == '#' || (c == '/' && i + 1 < n && text[i + 1] == '/')) {
      i = blank_to_line_end(i);
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      out[i] = out[i + 1] = ' ';
      std::size_t j = i + 2;
      while (j < n && !(text[j] == '*' && j + 1 < n && text[j + 1] == '/')) {
        if (text[j] != '\n') out[j] = ' ';
        ++j;
      }
      if (j < n) {
        out[j] = out[j + 1] = ' ';
        j += 2;
      }
      i = j;
      continue;
    }
    ++i;
  }
  return out;
}

// Scans line by line from `start`. A candidate line's first non-blank word must be `keyword`,
// followed by the end of text, "{", a quote or white space, so "TagsX" is no match for "Tags". The
// "{" may be on the header's line or be the next non-space character after that line; any other
// character there skips the line. Depth counting from the "{" ignores braces inside quoted
// strings.
ToolResult<std::optional<MsfBlock>> find_msf_block(std::string_view text, std::string_view masked,
                                                   std::string_view keyword, std::size_t start) {
  const std::size_t n = masked.size();
  std::size_t line_begin = start;
  while (line_begin < n) {
    std::size_t line_end = masked.find('\n', line_begin);
    const bool last_line = line_end == std::string_view::npos;
    if (last_line) line_end = n;
    const auto next_line = [&]() { line_begin = line_end + 1; };

    const std::size_t word = skip_leading_whitespace(masked, line_begin, line_end);
    if (line_end - word < keyword.size() || masked.substr(word, keyword.size()) != keyword) {
      if (last_line) break;
      next_line();
      continue;
    }
    const std::size_t after = word + keyword.size();
    if (after < n && masked[after] != '{' && masked[after] != '"' && !whitespace_at(masked, after)) {
      if (last_line) break;
      next_line();
      continue;
    }

    const std::size_t brace_on_line = masked.substr(after, line_end - after).find('{');
    std::size_t open = 0;
    std::string header;
    if (brace_on_line != std::string_view::npos) {
      open = after + brace_on_line;
      header = trimmed(text.substr(after, open - after));
    } else {
      header = trimmed(text.substr(after, line_end - after));
      const auto missing_brace = [&]() {
        return tool_error(ToolError::invalid_input(fmt::format("missing '{{' after {} block header", keyword)));
      };
      // With the header on the last line, or only ASCII space after it up to the end, no brace can
      // follow, and that is an error rather than a miss.
      if (last_line) return missing_brace();
      open = line_end;
      while (open < n && is_ascii_space(masked[open])) ++open;
      if (open == n) return missing_brace();
      if (masked[open] != '{') {
        next_line();
        continue;
      }
    }

    // A SurfacePass header must hold a quoted name, while every other keyword's header must be
    // empty: `Tags {` fits, but `Tags x {` is skipped.
    const bool header_fits =
        keyword == "SurfacePass" ? first_quoted_string(header).has_value() : header.empty();
    if (!header_fits) {
      if (last_line) break;
      next_line();
      continue;
    }

    std::size_t depth = 0;
    bool in_string = false;
    std::optional<std::size_t> close;
    for (std::size_t i = open; i < n; ++i) {
      const char c = masked[i];
      if (c == '"') {
        if (flips_string(masked, i)) in_string = !in_string;
      } else if (!in_string && c == '{') {
        ++depth;
      } else if (!in_string && c == '}') {
        if (--depth == 0) {
          close = i;
          break;
        }
      }
    }
    if (!close) return tool_error(ToolError::invalid_input("unterminated block in .msf"));
    // Example: text "Tags { A }" with start 0 gives header "", body "A" and end 10, the index just
    // after the closing brace.
    return std::optional<MsfBlock>(MsfBlock{std::move(header), trimmed(text.substr(open + 1, *close - open - 1)),
                                            *close + 1});
  }
  return std::optional<MsfBlock>();
}

// Escapes are not undone; `"Base" "X"` gives "Base", and `""` gives an empty name that still
// counts as present.
std::optional<std::string> first_quoted_string(std::string_view text) {
  const std::size_t first = text.find('"');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('"', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(first + 1, second - first - 1));
}

std::string dedent_block(std::string_view text) {
  std::vector<std::string_view> lines;
  for_each_msf_line(text, [&](std::string_view line) { lines.push_back(line); });

  // The smallest count of leading white-space code points over the non-blank lines; it stays empty
  // when every line is blank, and then nothing is removed.
  std::optional<std::size_t> common;
  for (const std::string_view line : lines) {
    if (jtf::is_blank(line)) continue;
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size();) {
      char32_t cp = 0;
      const std::size_t length = jtf::decode_utf8_at(line, i, cp);
      if (!jtf::is_unicode_whitespace(cp)) break;
      ++count;
      i += length;
    }
    common = common ? std::min(*common, count) : count;
  }

  std::string out;
  out.reserve(text.size());
  bool first = true;
  for (const std::string_view line : lines) {
    if (!first) out += '\n';
    first = false;
    if (jtf::is_blank(line)) continue;
    std::size_t i = 0;
    for (std::size_t removed = 0; removed < common.value_or(0); ++removed) {
      char32_t cp = 0;
      i += jtf::decode_utf8_at(line, i, cp);
    }
    out += jtf::trim_unicode_whitespace_end(line.substr(i));
  }
  // The final trim also drops indentation still left on the first line: "    a\n  b" has common 2,
  // gives "  a\nb", then "a\nb".
  return trimmed(out);
}

}  // namespace kesto
