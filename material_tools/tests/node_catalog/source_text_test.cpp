/*
 * Checks decode_source_text against a table of raw byte inputs and their expected UTF-8 output.
 * The cases cover UTF-16 in either byte order after its mark, surrogate pairs, broken surrogates,
 * an odd trailing byte, a kept UTF-8 mark, invalid UTF-8 and empty input. No input fails: bytes
 * that cannot be decoded come out as the same three-byte replacement sequence.
 */
#include "node_catalog/source_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kesto {
namespace {

// One table row: a label that names the row when it fails, the raw input and the expected UTF-8
// result.
struct DecodeCase {
  const char* what;
  std::string bytes;
  std::string text;
};

TEST(DecodeSourceText, NeverFailsAndReplacesWhatIsNotText) {
  // Inputs holding zero bytes are built with an explicit length, because a plain C string would
  // end at the first zero.
  const DecodeCase cases[] = {
      {"UTF-16LE after its mark", std::string("\xFF\xFE" "A\0\xE9\0\x2D\x4E", 8), "A\xC3\xA9\xE4\xB8\xAD"},
      {"UTF-16BE after its mark", std::string("\xFE\xFF\0A\0\xE9\x4E\x2D", 8), "A\xC3\xA9\xE4\xB8\xAD"},
      {"surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"odd last byte ignored", std::string("\xFF\xFE" "A\0B", 5), "A"},
      {"only the mark", "\xFF\xFE", ""},
      {"high surrogate then a letter", std::string("\xFF\xFE\x3D\xD8" "A\0", 6), "\xEF\xBF\xBD" "A"},
      {"two high surrogates then a low one", std::string("\xFE\xFF\xD8\x3D\xD8\x3D\xDE\x00", 8),
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"lone low surrogate", std::string("\xFF\xFE\x00\xDE" "A\0", 6), "\xEF\xBF\xBD" "A"},
      {"high surrogate at the end", std::string("\xFE\xFF\0A\xD8\x3D", 6), "A\xEF\xBF\xBD"},
      {"one FF byte is no mark", "\xFF", "\xEF\xBF\xBD"},
      {"UTF-8 mark stays", "\xEF\xBB\xBFint x;", "\xEF\xBB\xBFint x;"},
      {"invalid UTF-8 without mark", "a\xC3(b\xE4\xB8\xE4\xB8\xAD\x80", "a\xEF\xBF\xBD(b\xEF\xBF\xBD\xE4\xB8\xAD\xEF\xBF\xBD"},
      {"empty file", "", ""},
  };
  // Streaming the label into the expectation names the failing row, since every row runs inside
  // one test.
  for (const auto& c : cases) EXPECT_EQ(decode_source_text(c.bytes), c.text) << c.what;
}

}  // namespace
}  // namespace kesto
