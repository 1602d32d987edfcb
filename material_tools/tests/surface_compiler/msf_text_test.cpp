/*
 * Table-driven tests for the MSF text helpers: comment masking, finding keyword blocks, reading
 * the first quoted string and dedenting. find_msf_block always gets both the raw text and its
 * masked copy, so keywords and braces inside comments are ignored while header and body keep the
 * original bytes, comments included.
 */
#include "surface_compiler/msf_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kesto {
namespace {

struct MaskCase {
  std::string input;
  std::string expected;
};

TEST(MaskHlslComments, BlanksCommentsAndKeepsEveryOtherByteInPlace) {
  const std::vector<MaskCase> cases = {
      {"", ""},
      {"a = \"x//y\"; // note", "a = \"x//y\";        "},
      {"a/* one\ntwo\nthree */b", "a      \n   \n        b"},
      {"x /* open\nrest", "x        \n    "},
      {"/*/ x */y", "        y"},
      {"#define X 1\ny = 2; # note\nz = \"#\";", "           \ny = 2;       \nz = \"#\";"},
      {"\"a\\\"//b\" // c", "\"a\\\"//b\"     "},
      {"s = \"multi\nline // kept\"", "s = \"multi\nline // kept\""},
      {"// caf\xC3\xA9\nok", "        \nok"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string masked = mask_hlsl_comments(c.input);
    EXPECT_EQ(masked, c.expected);
    // Equal sizes let a position found in the masked copy index the original text.
    EXPECT_EQ(masked.size(), c.input.size());
  }
}

struct BlockCase {
  std::string text;
  std::string keyword;
  std::size_t start;
  std::optional<MsfBlock> expected;  // none: no block
};

TEST(FindMsfBlock, FindsKeywordBlocksAtLineStartsOnly) {
  // end is the offset just past the closing brace, 18 for '  Tags\n{\n  A = 1\n}\n' where '}' sits
  // at 17. A line whose header is neither empty nor a quoted string yields no block there, and the
  // search moves on to later lines.
  const std::vector<BlockCase> cases = {
      {"Tags { A = 1 }", "Tags", 0, MsfBlock{"", "A = 1", 14}},
      {"  Tags\n{\n  A = 1\n}\n", "Tags", 0, MsfBlock{"", "A = 1", 18}},
      {"Tags Extra {}\nTagsMore {}\nTags {x}", "Tags", 0, MsfBlock{"", "x", 34}},
      {"// Tags {}\nx", "Tags", 0, std::nullopt},
      {"a Tags {}\n", "Tags", 0, std::nullopt},
      {"SurfacePass \"Fwd\" { }", "SurfacePass", 0, MsfBlock{"\"Fwd\"", "", 21}},
      {"SurfacePass \"\"{}", "SurfacePass", 0, MsfBlock{"\"\"", "", 16}},
      {"SurfacePass Fwd { }", "SurfacePass", 0, std::nullopt},
      {"Tags { a = \"}\" }", "Tags", 0, MsfBlock{"", "a = \"}\"", 16}},
      {"Tags { b // }\n }", "Tags", 0, MsfBlock{"", "b // }", 16}},
      {"Tags { Inner { x } }", "Tags", 0, MsfBlock{"", "Inner { x }", 20}},
      // A search from a block's end treats the rest of that line as a line.
      {"SurfacePass \"A\" {} SurfacePass \"B\" {x}", "SurfacePass", 18, MsfBlock{"\"B\"", "x", 38}},
      {"Tags {}", "Tags", 7, std::nullopt},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.text);
    // found is an expected holding an optional: an error for a malformed block, an empty optional
    // for no block from start onward.
    const auto found = find_msf_block(c.text, mask_hlsl_comments(c.text), c.keyword, c.start);
    ASSERT_TRUE(found.has_value()) << found.error().message;
    ASSERT_EQ(found->has_value(), c.expected.has_value());
    if (!c.expected) continue;
    EXPECT_EQ((*found)->header, c.expected->header);
    EXPECT_EQ((*found)->body, c.expected->body);
    EXPECT_EQ((*found)->end, c.expected->end);
  }
}

TEST(FindMsfBlock, ReportsMissingBracesAsInvalidInput) {
  // Once a keyword line is found, reaching the end without a '{', even past blank or commented
  // lines, is an error, as is reaching it with braces still open; a '}' inside quotes does not
  // close.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Tags", "missing '{' after Tags block header"},
      {"x\nTags other words", "missing '{' after Tags block header"},
      {"Tags\n \n\t", "missing '{' after Tags block header"},
      {"Tags\n// {\n", "missing '{' after Tags block header"},
      {"Tags {\n a = 1\n", "unterminated block in .msf"},
      {"Tags { \"}\" ", "unterminated block in .msf"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const auto found = find_msf_block(text, mask_hlsl_comments(text), "Tags", 0);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().kind, ToolErrorKind::InvalidInput);
    EXPECT_EQ(found.error().message, message);
  }
}

TEST(FirstQuotedString, TakesTheTextBetweenTheFirstTwoQuotes) {
  EXPECT_EQ(first_quoted_string("SurfacePass \"Forward\" x \"y\""), "Forward");
  EXPECT_EQ(first_quoted_string("\"\""), "");
  // A backslash does not protect a quote, so '"a\"b"' yields a lone 'a' and a backslash.
  EXPECT_EQ(first_quoted_string("\"a\\\"b\""), "a\\");
  EXPECT_EQ(first_quoted_string("\"open"), std::nullopt);
  EXPECT_EQ(first_quoted_string("none"), std::nullopt);
}

TEST(DedentBlock, RemovesCommonIndentationCountedInCharacters) {
  // The cases expect each line to lose up to as many characters as the first non-blank line's
  // indent: with 6 then 4 spaces both lines lose all, with 4 then 6 the second keeps 2. CR LF
  // becomes LF, trailing blanks go, and outer empty lines are dropped.
  const std::vector<MaskCase> cases = {
      {"    a\n      b\n\n    c", "a\n  b\n\nc"},
      {"\ta\n\t\tb", "a\n\tb"},
      {"  \n\t\n", ""},
      {"  a\r\n    b  \r\n", "a\n  b"},
      {"      first\n    second", "first\nsecond"},
      {"\xC2\xA0\xC2\xA0x\n\xC2\xA0y", "x\ny"},
      {"\n\n  x\n\n", "x"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(dedent_block(c.input), c.expected);
  }
}

}  // namespace
}  // namespace kesto
