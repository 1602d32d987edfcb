#include "surface_compiler/msf_regex.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "json_text_files/text.h"

namespace kesto {
namespace {

// "\s" must be exactly the White_Space set that trimming uses, in and outside
// classes; PCRE2's own "\s" also takes U+180E. Every scalar value is checked
// at once: one text holds them all in order, so a pattern "X+" matches exactly
// the runs of code points that X takes, and those runs are compared with the
// runs of the set expected.
TEST(MsfPattern, WhiteSpaceEscapeIsExactlyUnicodeWhiteSpace) {
  using Runs = std::vector<std::pair<char32_t, char32_t>>;
  const auto for_each_scalar_value = [](auto visit) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
      if (cp < 0xD800 || cp > 0xDFFF) visit(cp);
    }
  };
  std::string every_code_point;
  for_each_scalar_value([&](char32_t cp) { jtf::append_utf8(every_code_point, cp); });
  const auto runs_where = [&](auto taken) {
    Runs runs;
    bool in_run = false;
    for_each_scalar_value([&](char32_t cp) {
      const bool now = taken(cp);
      if (now && in_run) runs.back().second = cp;
      if (now && !in_run) runs.emplace_back(cp, cp);
      in_run = now;
    });
    return runs;
  };
  const auto runs_of = [&](std::string_view pattern) {
    Runs runs;
    const auto compiled = MsfPattern::compile(pattern);
    EXPECT_TRUE(compiled) << pattern;
    if (!compiled) return runs;
    const auto scanned = compiled->for_each_match(every_code_point, [&](const RegexMatch& match) {
      std::size_t last = match.end() - 1;
      while ((static_cast<unsigned char>(every_code_point[last]) & 0xC0) == 0x80) --last;
      char32_t first_cp = 0, last_cp = 0;
      jtf::decode_utf8_at(every_code_point, match.start(), first_cp);
      jtf::decode_utf8_at(every_code_point, last, last_cp);
      runs.emplace_back(first_cp, last_cp);
    });
    EXPECT_TRUE(scanned) << pattern;
    return runs;
  };
  const Runs white = runs_where([](char32_t cp) { return jtf::is_unicode_whitespace(cp); });
  EXPECT_EQ(runs_of(R"(\s+)"), white);
  EXPECT_EQ(runs_of(R"([\s]+)"), white);
  EXPECT_EQ(runs_of(R"([^\sa]+)"),
            runs_where([](char32_t cp) { return !jtf::is_unicode_whitespace(cp) && cp != 'a'; }));
}

TEST(MsfPattern, MatchesLeftToRightWithUnicodeWordBoundaries) {
  const auto pattern = MsfPattern::compile(R"(\bSYS_[A-Za-z_]+\b)");
  ASSERT_TRUE(pattern);
  std::vector<std::string> found;
  // "é" is a word character, so the second name has no boundary before it.
  ASSERT_TRUE(pattern->for_each_match("SYS_A + \xC3\xA9SYS_B SYS_C",
                                      [&](const RegexMatch& m) { found.emplace_back(m.text(0)); }));
  EXPECT_EQ(found, (std::vector<std::string>{"SYS_A", "SYS_C"}));
}

TEST(MsfPattern, AnEngineThatGivesUpIsAnErrorNotTheEndOfTheMatches) {
  const auto runaway = MsfPattern::compile(R"(^(a+)+$)");
  ASSERT_TRUE(runaway);
  int visited = 0;
  const auto scanned = runaway->for_each_match(std::string(40, 'a') + "!", [&](const RegexMatch&) { ++visited; });
  ASSERT_FALSE(scanned);
  EXPECT_EQ(scanned.error(), "match limit exceeded");
  EXPECT_EQ(visited, 0);
  EXPECT_FALSE(runaway->matches_anywhere(std::string(40, 'a') + "!"));
}

TEST(MsfPattern, ReportsTheEnginesCompileError) {
  const auto pattern = MsfPattern::compile("(unclosed");
  ASSERT_FALSE(pattern);
  EXPECT_NE(pattern.error().find("missing closing parenthesis"), std::string::npos) << pattern.error();
}

}  // namespace
}  // namespace kesto
