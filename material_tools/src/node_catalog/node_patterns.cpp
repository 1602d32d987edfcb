#include "node_catalog/node_patterns.h"

#include "common/unicode_pattern.h"
#include "json_text_files/text.h"

namespace kesto {

namespace {

// The blanks after the comma and the lazy run up to the first ")" after them,
// as written and in a form that captures the same text without backtracking.
// The run ends at the last character before that ")" that is no blank; when
// the blanks reach the ")" at once, the run is the last blank (none: no
// match). The lazy form retries `\s*\)` from every character and, with no
// ")" ahead, every shorter run of the blanks too; the other form reads each
// character a bounded number of times and never backtracks over a run, so
// the engine neither slows down nor gives up on long ones.
constexpr std::string_view kLazyRunToParenthesis = R"(\s*([^\)]+?)\s*\))";
constexpr std::string_view kLinearRunToParenthesis =
    R"((?|\s*+([^\s\)](?:[^\s\)]++|\s++(?=[^\s\)]))*+)\s*+\)|\s*+(?<=(\s))\)))";

bool is_ascii_alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

std::string engine_pattern(std::string_view pattern) {
  std::string linear(pattern);
  for (auto at = linear.find(kLazyRunToParenthesis); at != std::string::npos;
       at = linear.find(kLazyRunToParenthesis, at + kLinearRunToParenthesis.size())) {
    linear.replace(at, kLazyRunToParenthesis.size(), kLinearRunToParenthesis);
  }
  return with_unicode_white_space(linear);
}

std::string leading_literal(std::string_view pattern) {
  // An alternative may begin with anything.
  if (pattern.find('|') != std::string_view::npos) return {};
  constexpr std::string_view kSpecial = "\\^$.[|()?*+{";
  std::string literal;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (static_cast<unsigned char>(c) >= 0x80) break;
    if (c == '\\') {
      if (i + 1 >= pattern.size() || is_ascii_alphanumeric(pattern[i + 1]) ||
          static_cast<unsigned char>(pattern[i + 1]) >= 0x80) {
        break;
      }
      literal.push_back(pattern[i + 1]);
      i += 2;
      continue;
    }
    if (kSpecial.find(c) != std::string_view::npos) break;
    literal.push_back(c);
    ++i;
  }
  if (!literal.empty() && i < pattern.size() && std::string_view("?*+{").find(pattern[i]) != std::string_view::npos) {
    literal.pop_back();
  }
  return literal;
}

char closing_character(std::string_view pattern) {
  if (pattern.find('|') != std::string_view::npos) return 0;
  if (pattern.size() < 2 || pattern[pattern.size() - 2] != '\\') return 0;
  // An escaped backslash before it makes the last character a plain one.
  std::size_t backslashes = 0;
  for (std::size_t i = pattern.size() - 1; i-- > 0 && pattern[i] == '\\';) ++backslashes;
  const char c = pattern.back();
  if (backslashes % 2 == 0 || is_ascii_alphanumeric(c) || static_cast<unsigned char>(c) >= 0x80) return 0;
  return c;
}

struct SourcePattern::Compiled {
  Pcre2Code code;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match_data;
  // Every match starts with it, so the search jumps from one occurrence to the
  // next and the engine only tries there, anchored.
  std::string literal;
  // Every match ends with it (0: no such character).
  char closing = 0;
};

SourcePattern::SourcePattern(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
SourcePattern::SourcePattern(SourcePattern&&) noexcept = default;
SourcePattern& SourcePattern::operator=(SourcePattern&&) noexcept = default;
SourcePattern::~SourcePattern() = default;

jtf::Result<SourcePattern, std::string> SourcePattern::compile(std::string_view pattern) {
  auto compiled = std::make_unique<Compiled>();
  compiled->literal = leading_literal(pattern);
  compiled->closing = closing_character(pattern);
  std::uint32_t options = 0;
  if (!compiled->literal.empty()) options |= PCRE2_ANCHORED;
  auto code = compile_unicode_pattern(engine_pattern(pattern), options);
  if (!code) return jtf::make_unexpected(std::move(code).error());
  compiled->code = std::move(*code);
  compiled->match_data.reset(pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr));
  if (!compiled->match_data) return jtf::make_unexpected(std::string("out of memory"));
  return SourcePattern(std::move(compiled));
}

std::string_view SourcePattern::searchable_part(std::string_view text) const {
  const char closing = compiled_->closing;
  if (closing == 0) return text;
  const auto last = text.rfind(closing);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

jtf::Result<bool, std::string> SourcePattern::find(std::string_view text, std::size_t from, std::size_t& match_end,
                                                   std::vector<std::string_view>& groups) const {
  const Compiled& c = *compiled_;
  while (from <= text.size()) {
    std::size_t start = from;
    if (!c.literal.empty()) {
      start = text.find(c.literal, from);
      if (start == std::string_view::npos) return false;
    }
    // The text is valid UTF-8 by construction; checking it again on every call
    // would make the scan quadratic.
    auto matched = match_unicode_pattern(c.code.get(), text, start, c.match_data.get());
    if (!matched) return jtf::make_unexpected(std::move(matched).error());
    if (*matched) {
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(c.match_data.get());
      const std::uint32_t pairs = pcre2_get_ovector_count(c.match_data.get());
      groups.assign(pairs, std::string_view());
      for (std::uint32_t g = 0; g < pairs; ++g) {
        if (ovector[2 * g] != PCRE2_UNSET) groups[g] = text.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]);
      }
      match_end = ovector[1];
      return true;
    }
    // Unanchored, the engine has already looked at every later start. Anchored,
    // a failed try moves to the next occurrence.
    if (c.literal.empty()) return false;
    from = start + 1;
  }
  return false;
}

jtf::Result<void, std::string> scan_source_for_nodes(std::vector<EditorNode>& nodes, std::string_view text,
                                                    const SourcePattern& pattern, NodeForm form) {
  text = pattern.searchable_part(text);
  std::vector<std::string_view> groups;
  std::size_t from = 0;
  std::size_t match_end = 0;
  while (true) {
    auto found = pattern.find(text, from, match_end, groups);
    if (!found) return jtf::make_unexpected(std::move(found).error());
    if (!*found) return {};
    // Neither form matches the empty text, so the search always moves on.
    from = match_end;
    const std::string_view class_text = groups.size() > 1 ? groups[1] : std::string_view();
    std::string_view group_text = groups.size() > 2 ? groups[2] : std::string_view();
    if (jtf::equals_ignoring_ascii_case(class_text, "className") ||
        jtf::equals_ignoring_ascii_case(group_text, "groupName")) {
      continue;
    }
    if (form == NodeForm::Declaration) {
      while (group_text.starts_with("u8")) group_text.remove_prefix(2);
      while (group_text.starts_with('"')) group_text.remove_prefix(1);
      while (group_text.ends_with('"')) group_text.remove_suffix(1);
    }
    EditorNode node;
    node.expression_class = std::string(class_text);
    const auto slash = group_text.find('/');
    if (slash == std::string_view::npos) {
      node.display_group = std::string(group_text);
      node.display_name = std::string(group_text);
    } else {
      node.display_group = std::string(group_text.substr(0, slash));
      node.display_name = std::string(group_text.substr(slash + 1));
    }
    constexpr std::string_view kSuffix = "Expression";
    node.default_node_name =
        std::string(class_text.ends_with(kSuffix) ? class_text.substr(0, class_text.size() - kSuffix.size())
                                                  : class_text);
    nodes.push_back(std::move(node));
  }
}

}  // namespace kesto
