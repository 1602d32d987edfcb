#include "surface_compiler/property_declarations.h"

#include <memory>
#include <optional>

#include "common/unicode_pattern.h"
#include "json_text_files/text.h"

namespace kesto {

namespace {

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

constexpr std::size_t kNone = std::string_view::npos;

// The text after the head: `\s*([^\)]+(?:\([^\)]*\))?)\)\s*=\s*(.+?)\s*$`,
// read the way a backtracking engine reads it.
class DeclarationTail {
 public:
  explicit DeclarationTail(std::string_view text) : text_(text) {}

  struct Found {
    std::size_t type_begin, type_end, default_begin, default_end, end;
  };

  // The rest of a match whose head ends just after the comma at `after_comma`.
  std::optional<Found> read(std::size_t after_comma) {
    // `\s*` before the type gives back blanks only when the type cannot begin
    // after all of them, so only the first non-blank and the last blank can
    // begin it.
    const std::size_t first = skip_blanks(after_comma);
    if (first >= text_.size()) return std::nullopt;
    const std::size_t close = first_closing_parenthesis(first);
    if (close == kNone) return std::nullopt;
    const bool doubled = close + 1 < text_.size() && text_[close + 1] == ')';
    if (first < close) {
      // `[^\)]+` up to the first ")", else back to a "(" inside the run,
      // which then closes at that ")" and the type one character later.
      if (const auto rest = value_after(close + 1)) return Found{first, close, rest->begin, rest->end, rest->match_end};
      const std::size_t open = last_opening_parenthesis(close);
      if (doubled && open != kNone && open > first) {
        if (const auto rest = value_after(close + 2)) {
          return Found{first, close + 1, rest->begin, rest->end, rest->match_end};
        }
      }
    }
    if (first == after_comma) return std::nullopt;
    // The type begins with the last blank: new chances only when the blanks
    // run up to the ")" or up to a "(".
    std::size_t blank = first - 1;
    while (blank > after_comma && (static_cast<unsigned char>(text_[blank]) & 0xC0) == 0x80) --blank;
    if (first == close) {
      if (const auto rest = value_after(close + 1)) return Found{blank, close, rest->begin, rest->end, rest->match_end};
    } else if (text_[first] == '(' && doubled) {
      if (const auto rest = value_after(close + 2)) {
        return Found{blank, close + 1, rest->begin, rest->end, rest->match_end};
      }
    }
    return std::nullopt;
  }

 private:
  struct Value {
    std::size_t begin, end, match_end;
  };

  bool blank_at(std::size_t i, std::size_t& length) const {
    char32_t cp = 0;
    length = jtf::decode_utf8_at(text_, i, cp);
    return jtf::is_unicode_whitespace(cp);
  }

  std::size_t skip_blanks(std::size_t i) const {
    std::size_t length = 0;
    while (i < text_.size() && blank_at(i, length)) i += length;
    return i;
  }

  // Declarations that never close share the same ")" far ahead: it is
  // looked for once, not once per declaration.
  std::size_t first_closing_parenthesis(std::size_t from) {
    if (close_from_ != kNone && close_from_ <= from && (close_ == kNone || from <= close_)) return close_;
    close_from_ = from;
    close_ = text_.find(')', from);
    return close_;
  }

  // The last "(" before `close` that no other ")" separates from it.
  std::size_t last_opening_parenthesis(std::size_t close) {
    if (open_for_ == close) return open_;
    open_for_ = close;
    open_ = kNone;
    for (std::size_t i = close; i-- > 0;) {
      if (text_[i] == ')') break;
      if (text_[i] == '(') {
        open_ = i;
        break;
      }
    }
    return open_;
  }

  // `\s*=\s*(.+?)\s*$` from `from`; every declaration that closes at the same
  // ")" asks for the same one or two positions.
  std::optional<Value> value_after(std::size_t from) {
    for (const auto& [at, value] : values_) {
      if (at == from) return value;
    }
    const std::optional<Value> value = read_value(from);
    values_[next_value_] = {from, value};
    next_value_ = 1 - next_value_;
    return value;
  }

  std::optional<Value> read_value(std::size_t from) const {
    const std::size_t equals = skip_blanks(from);
    if (equals >= text_.size() || text_[equals] != '=') return std::nullopt;
    const std::size_t begin = skip_blanks(equals + 1);
    if (begin == text_.size()) {
      // Only blanks follow: `\s*` gives back the last one that is no line
      // feed, and it is the whole value.
      for (std::size_t i = text_.size(); i-- > equals + 1;) {
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80 || text_[i] == '\n') continue;
        return Value{i, i + jtf::utf8_sequence_length(text_.substr(i)), text_.size()};
      }
      return std::nullopt;
    }
    // The value runs to the last non-blank of its line.
    const std::size_t line_end = std::min(text_.find('\n', begin), text_.size());
    std::size_t end = begin;
    std::size_t length = 0;
    for (std::size_t i = begin; i < line_end; i += length) {
      if (!blank_at(i, length)) end = i + length;
    }
    // `\s*$` takes the blanks after it up to the last line feed before the
    // next non-blank, or to the end of the text.
    const std::size_t next = skip_blanks(end);
    const std::size_t match_end = next == text_.size() ? next : text_.rfind('\n', next);
    return Value{begin, end, match_end};
  }

  std::string_view text_;
  std::size_t close_from_ = kNone;
  std::size_t close_ = kNone;
  std::size_t open_for_ = kNone;
  std::size_t open_ = kNone;
  std::pair<std::size_t, std::optional<Value>> values_[2] = {{kNone, std::nullopt}, {kNone, std::nullopt}};
  int next_value_ = 0;
};

}  // namespace

ToolResult<std::vector<PropertyDeclarationMatch>> find_property_declarations(std::string_view text) {
  auto head = compile_unicode_pattern(kPropertyHeadPattern);
  if (!head) return tool_error(ToolError::invalid_input("compile property regex: " + head.error()));
  const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(head->get(), nullptr));
  if (!data) return tool_error(ToolError::invalid_input("match property regex: out of memory"));

  std::vector<PropertyDeclarationMatch> matches;
  DeclarationTail tail(text);
  std::size_t from = 0;
  while (from <= text.size()) {
    auto found = match_unicode_pattern(head->get(), text, from, data.get());
    if (!found) return tool_error(ToolError::invalid_input("match property regex: " + found.error()));
    if (!*found) break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const auto rest = tail.read(ovector[1]);
    if (!rest) {
      // Every line that starts before the name reaches the same name and the
      // same tail; later lines (inside the label, say) may still match.
      from = ovector[4] + 1;
      continue;
    }
    PropertyDeclarationMatch match;
    match.begin = {ovector[0], ovector[2], ovector[4], ovector[6], rest->type_begin, rest->default_begin};
    match.end = {rest->end, ovector[3], ovector[5], ovector[7], rest->type_end, rest->default_end};
    matches.push_back(match);
    from = rest->end;
  }
  return matches;
}

}  // namespace kesto
