#include "common/unicode_pattern.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

TEST(UnicodePattern, RewritesOnlyRealWhiteSpaceEscapes) {
  EXPECT_EQ(with_unicode_white_space(R"(a\\s[\]\s])"),
            R"(a\\s[\]\t-\r\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}])");
  EXPECT_EQ(with_unicode_white_space(R"([]\s]\S)"),
            R"([]\t-\r\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]\S)");
}

}  // namespace
}  // namespace kesto
