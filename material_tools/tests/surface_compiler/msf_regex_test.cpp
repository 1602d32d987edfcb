#include "surface_compiler/msf_regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_text_files/text.h"

namespace kesto {
namespace {

// "\s" must be exactly the White_Space set that trimming uses, in and outside
// classes; PCRE2's own "\s" also takes U+180E.
TEST(MsfPattern, WhiteSpaceEscapeIsExactlyUnicodeWhiteSpace) {
  const auto bare = MsfPattern::compile(R"(^\s$)");
  const auto in_class = MsfPattern::compile(R"(^[\s]$)");
  const auto negated = MsfPattern::compile(R"(^[^\sa]$)");
  ASSERT_TRUE(bare && in_class && negated);
  std::vector<char32_t> mismatches;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string text;
    jtf::append_utf8(text, cp);
    const bool white = jtf::is_unicode_whitespace(cp);
    if (bare->matches_anywhere(text).value() != white || in_class->matches_anywhere(text).value() != white ||
        negated->matches_anywhere(text).value() == (white || cp == 'a')) {
      mismatches.push_back(cp);
    }
  }
  EXPECT_TRUE(mismatches.empty()) << "first mismatch U+" << std::hex << static_cast<unsigned>(mismatches.front());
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
