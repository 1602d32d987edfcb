#include "node_catalog/node_patterns.h"

#include <fmt/format.h>

#include "common/unicode_pattern.h"
#include "json_text_files/text.h"

namespace kesto {

namespace {

// Both end at the last character before the first ")" that is no blank, or
// take one character when there is none.
constexpr std::string_view kLazyRunToParenthesis = R"(([^\)]+?)\s*\))";
constexpr std::string_view kGreedyRunToParenthesis = R"(([^\)]*[^\s\)]|[^\)])\s*\))";

bool is_ascii_alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

std::string engine_pattern(std::string_view pattern) {
  std::string greedy(pattern);
  for (auto at = greedy.find(kLazyRunToParenthesis); at != std::string::npos;
       at = greedy.find(kLazyRunToParenthesis, at + kGreedyRunToParenthesis.size())) {
    greedy.replace(at, kLazyRunToParenthesis.size(), kGreedyRunToParenthesis);
  }
  return with_unicode_white_space(greedy);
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

struct SourcePattern::Compiled {
  Pcre2Code code;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match_data;
  // Every match starts with it, so the search jumps from one occurrence to the
  // next and the engine only tries there, anchored.
  std::string literal;
};

SourcePattern::SourcePattern(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
SourcePattern::SourcePattern(SourcePattern&&) noexcept = default;
SourcePattern& SourcePattern::operator=(SourcePattern&&) noexcept = default;
SourcePattern::~SourcePattern() = default;

jtf::Result<SourcePattern, std::string> SourcePattern::compile(std::string_view pattern) {
  auto compiled = std::make_unique<Compiled>();
  compiled->literal = leading_literal(pattern);
  std::uint32_t options = 0;
  if (!compiled->literal.empty()) options |= PCRE2_ANCHORED;
  auto code = compile_unicode_pattern(engine_pattern(pattern), options);
  if (!code) return jtf::make_unexpected(std::move(code).error());
  compiled->code = std::move(*code);
  compiled->match_data.reset(pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr));
  if (!compiled->match_data) return jtf::make_unexpected(std::string("out of memory"));
  return SourcePattern(std::move(compiled));
}

bool SourcePattern::find(std::string_view text, std::size_t from, std::size_t& match_end,
                         std::vector<std::string_view>& groups) const {
  const Compiled& c = *compiled_;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  while (from <= text.size()) {
    std::size_t start = from;
    if (!c.literal.empty()) {
      start = text.find(c.literal, from);
      if (start == std::string_view::npos) return false;
    }
    // The text is valid UTF-8 by construction; checking it again on every call
    // would make the scan quadratic.
    const int result = pcre2_match(c.code.get(), subject, text.size(), start, PCRE2_NO_UTF_CHECK, c.match_data.get(),
                                   nullptr);
    if (result > 0) {
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(c.match_data.get());
      const std::uint32_t pairs = pcre2_get_ovector_count(c.match_data.get());
      groups.assign(pairs, std::string_view());
      for (std::uint32_t g = 0; g < pairs && g < static_cast<std::uint32_t>(result); ++g) {
        if (ovector[2 * g] != PCRE2_UNSET) groups[g] = text.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]);
      }
      match_end = ovector[1];
      return true;
    }
    // Unanchored, the engine has already looked at every later start. Anchored,
    // a failed try (or one the engine gave up on) moves to the next occurrence.
    if (c.literal.empty()) return false;
    from = start + 1;
  }
  return false;
}

void scan_source_for_nodes(std::vector<EditorNode>& nodes, std::string_view text, const SourcePattern& pattern,
                           NodeForm form) {
  std::vector<std::string_view> groups;
  std::size_t from = 0;
  std::size_t match_end = 0;
  while (pattern.find(text, from, match_end, groups)) {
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
