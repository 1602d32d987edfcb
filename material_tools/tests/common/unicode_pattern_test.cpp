#include "common/unicode_pattern.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace kesto {
namespace {

TEST(UnicodePattern, RewritesOnlyRealWhiteSpaceEscapes) {
  EXPECT_EQ(with_unicode_white_space(R"(a\\s[\]\s])"),
            R"(a\\s[\]\t-\r\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}])");
  EXPECT_EQ(with_unicode_white_space(R"([]\s]\S)"),
            R"([]\t-\r\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]\S)");
}

struct MatchCase {
  const char* what;
  std::string pattern;
  std::string subject;
  std::optional<bool> matched;  // none: the engine gives up
};

// The engine giving up is an error, never "no match"; a pattern that reads
// its subject in linear time gets steps in proportion to the subject.
TEST(UnicodePattern, TellsNoMatchFromTheEngineGivingUp) {
  std::string words;
  for (int i = 0; i < 5'000'000; ++i) words += "a ";
  words += "a";
  const MatchCase cases[] = {
      {"match", R"(b\s+c)", "ab \u3000c", true},
      {"no match", R"(b\s+c)", "ab \u180Ec", false},
      {"backtracking without end", R"(^(a+)+$)", std::string(40, 'a') + "!", std::nullopt},
      {"stack of a repeated group", R"(^(a|b)*c)", std::string(2'000'000, 'a'), std::nullopt},
      // Past the engine's own default budget of steps.
      {"many steps on a long subject", R"(^(?:a++|\s++(?=a))*+$)", words, true},
  };
  for (const auto& c : cases) {
    auto code = compile_unicode_pattern(c.pattern);
    ASSERT_TRUE(code.has_value()) << code.error();
    const std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> data(
        pcre2_match_data_create_from_pattern(code->get(), nullptr), pcre2_match_data_free);
    const auto matched = match_unicode_pattern(code->get(), c.subject, 0, data.get());
    if (c.matched) {
      ASSERT_TRUE(matched.has_value()) << c.what << ": " << matched.error();
      EXPECT_EQ(*matched, *c.matched) << c.what;
    } else {
      ASSERT_FALSE(matched.has_value()) << c.what;
      EXPECT_FALSE(matched.error().empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace kesto
