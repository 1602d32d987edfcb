#include "json_text_files/text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Utf8Validation, AcceptsWellFormedAndRejectsMalformedSequences) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii that is longer than eight bytes", true},
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"abc\x80", false},           // stray continuation byte
      {"abcdefgh\xC3", false},      // truncated after a fast-path block
      {"\xE4\xB8", false},
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(jtf::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8Decoding, OneReplacementPerMaximalIllFormedSubsequence) {
  // Decodes the whole text, code point by code point.
  const auto decode = [](std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
      char32_t cp;
      i += jtf::decode_utf8_at(text, i, cp);
      out.push_back(cp);
    }
    return out;
  };
  struct Case {
    std::string bytes;
    std::u32string code_points;
  };
  const std::vector<Case> cases = {
      {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", U"a\u00E9\u4E2D\U0001F600"},
      {"\xE4\xB8" "a", U"\uFFFDa"},                  // a truncated sequence is one replacement
      {"\xF0\x9F\x98", U"\uFFFD"},                   // also at the very end
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                 // C0 never starts a sequence
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},       // a surrogate's second byte is out of range
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\x80\xBF", U"\uFFFD\uFFFD"},                 // stray continuation bytes, one each
      {"\xEF\xBB\xBF" "x", U"\uFEFFx"},              // a byte-order mark is a code point like any other
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.code_points) << testing::PrintToString(c.bytes);

  std::string encoded;
  for (char32_t cp : {U'a', U'\u00E9', U'\u4E2D', U'\U0001F600', char32_t{0xD800}}) jtf::append_utf8(encoded, cp);
  EXPECT_EQ(encoded, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(Utf8Replacement, BrokenRunsBecomeOneReplacementEachAndTheRestIsCopied) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"valid \xC3\xA9 \xEF\xBF\xBD stays", "valid \xC3\xA9 \xEF\xBF\xBD stays"},
      // The Unicode Standard's own example of maximal subparts.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"\xEF\xBB\xBFmark \xEF\xBF\xBD\xF0\x9F\x98", "\xEF\xBB\xBFmark \xEF\xBF\xBD" + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jtf::utf8_with_replacements(c.bytes), c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(FileNameSafe, ReplacesSeparatorsControlsAndBrokenBytes) {
  EXPECT_EQ(jtf::file_name_safe("a/b\\c:d\te\x7F" "f\xC2\x85g\xFFh\xC3\xA9"), "a_b_c_d_e_f_g_h\xC3\xA9");
  EXPECT_EQ(jtf::file_name_safe("c:d", ""), "c:d");
  EXPECT_EQ(jtf::file_name_safe(std::string("a\0b", 3)), "a_b");
}

TEST(UnicodeWhitespace, TrimsEveryWhiteSpaceCodePointAtBothEnds) {
  EXPECT_EQ(jtf::trim_unicode_whitespace("\xE3\x80\x80 \t\n\v\f\r x y \xC2\xA0\xC2\x85\xE2\x80\xA8"), "x y");
  EXPECT_EQ(jtf::trim_unicode_whitespace("\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F\xE1\x9A\x80" "a"), "a");
  // Zero-width space and the byte-order mark are not White_Space.
  EXPECT_EQ(jtf::trim_unicode_whitespace("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");
  EXPECT_EQ(jtf::trim_unicode_whitespace("\xEF\xBB\xBF"), "\xEF\xBB\xBF");
  // A lone non-ASCII byte is kept, never read as part of a neighbour.
  EXPECT_EQ(jtf::trim_unicode_whitespace(" \x80 "), "\x80");
  EXPECT_EQ(jtf::trim_unicode_whitespace("a\xA0"), "a\xA0");
  EXPECT_TRUE(jtf::is_blank(" \xE3\x80\x80\n"));
  EXPECT_TRUE(jtf::is_blank(""));
  EXPECT_FALSE(jtf::is_blank(" . "));
}

TEST(UnicodeWhitespace, ClassifiesCodePoints) {
  for (char32_t cp : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                      0x205F, 0x3000}) {
    EXPECT_TRUE(jtf::is_unicode_whitespace(cp)) << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {0x08, 0x0E, 0x1F, 0x21, 0x84, 0x200B, 0x180E, 0xFEFF, 0x3001}) {
    EXPECT_FALSE(jtf::is_unicode_whitespace(cp)) << static_cast<unsigned>(cp);
  }
}

}  // namespace
