/*
 * Tests three groups of helpers. The first checks the UTF-8 validator against well-formed and
 * malformed byte sequences. The second covers whole-file reading and writing, including the
 * "message (os error N)" text reported for system failures. The third covers Unicode White_Space
 * trimming and classification. ReadFileTest gives each test a fresh folder under the system temp
 * directory and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "json_text_files/json.h"
#include "json_text_files/text.h"
#include "json_text_files/files.h"

namespace {

namespace fs = std::filesystem;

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

class ReadFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes running at the same time from sharing
    // a folder.
    dir_ = fs::temp_directory_path() / ("json_text_files_read_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    // Binary mode writes the bytes exactly as given, with no newline translation.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir_;
};

TEST_F(ReadFileTest, ReadsTheWholeFile) {
  // The two-byte é at the very end checks that the tail of a large file is read and validated too.
  std::string big(300000, 'a');
  big += "\xC3\xA9";
  auto result = jtf::read_utf8_file(write("big.txt", big));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, big);
  auto empty = jtf::read_utf8_file(write("empty.txt", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
}

TEST_F(ReadFileTest, ReportsSystemErrorsAndInvalidUtf8) {
  auto missing = jtf::read_utf8_file(dir_ / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  auto folder = jtf::read_utf8_file(dir_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");

  auto invalid = jtf::read_utf8_file(write("bad.txt", "ok\xFF"));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "stream did not contain valid UTF-8");
}

TEST_F(ReadFileTest, ReportsAFileThatCannotBeOpened) {
  // Root is not stopped by permission bits, so chmod 0 could not make the read fail there.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const auto path = write("locked.txt", "{}");
  ::chmod(path.c_str(), 0);
  auto result = jtf::read_utf8_file(path);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Permission denied (os error 13)");
}

TEST_F(ReadFileTest, RefusesAPathThatHoldsANulByteInsteadOfReadingItsPrefix) {
  const auto path = write("notes.json", "{}");
  // The explicit length keeps the NUL; without it, the constructor would stop at the NUL and give
  // only ".bak"'s prefix. The path before the NUL names a real file, so reading it instead would
  // succeed.
  auto result = jtf::read_utf8_file(path.string() + std::string("\0.bak", 5));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "file name contained an unexpected NUL byte");
}

TEST_F(ReadFileTest, WritesThePiecesInOrderAndReportsFailures) {
  const auto path = write("out.txt", "old content that is longer");
  // The pieces are written in order and the empty piece adds nothing. The longer old content is
  // gone, so the file is replaced in full.
  ASSERT_TRUE(jtf::write_whole_file(path.string(), {"new", "", "\n"}));
  EXPECT_EQ(jtf::read_utf8_file(path).value(), "new\n");
  auto into_folder = jtf::write_whole_file(path.parent_path().string(), {"x"});
  ASSERT_FALSE(into_folder);
  EXPECT_EQ(into_folder.error(), "Is a directory (os error 21)");
  auto with_nul = jtf::write_whole_file(path.string() + std::string("\0.bak", 5), {"x"});
  ASSERT_FALSE(with_nul);
  EXPECT_EQ(with_nul.error(), "file name contained an unexpected NUL byte");
  // Neither failed write touched the earlier file.
  EXPECT_EQ(jtf::read_utf8_file(path).value(), "new\n");
}

TEST(UnicodeWhitespace, TrimsEveryWhiteSpaceCodePointAtBothEnds) {
  // U+3000, NEL (C2 85), NBSP (C2 A0) and U+2028 are trimmed. The space between x and y is kept.
  EXPECT_EQ(jtf::trim_unicode_whitespace("\xE3\x80\x80 \t\n\v\f\r x y \xC2\xA0\xC2\x85\xE2\x80\xA8"), "x y");
  EXPECT_EQ(jtf::trim_unicode_whitespace("\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F\xE1\x9A\x80" "a"), "a");
  // Zero-width space and the byte-order mark are not White_Space.
  EXPECT_EQ(jtf::trim_unicode_whitespace("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");
  EXPECT_EQ(jtf::trim_unicode_whitespace("\xEF\xBB\xBF"), "\xEF\xBB\xBF");
  // A lone non-ASCII byte is kept, never read as part of a neighbour.
  EXPECT_EQ(jtf::trim_unicode_whitespace(" \x80 "), "\x80");
  // A bare 0xA0 byte is not NBSP, which in UTF-8 is C2 A0, so it stays.
  EXPECT_EQ(jtf::trim_unicode_whitespace("a\xA0"), "a\xA0");
  EXPECT_TRUE(jtf::is_blank(" \xE3\x80\x80\n"));
  EXPECT_TRUE(jtf::is_blank(""));
  EXPECT_FALSE(jtf::is_blank(" . "));
}

TEST(UnicodeWhitespace, ClassifiesCodePoints) {
  // 0x85 and 0xA0 are code points here, not bytes, so they count as White_Space.
  for (char32_t cp : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                      0x205F, 0x3000}) {
    EXPECT_TRUE(jtf::is_unicode_whitespace(cp)) << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {0x08, 0x0E, 0x1F, 0x21, 0x84, 0x200B, 0x180E, 0xFEFF, 0x3001}) {
    EXPECT_FALSE(jtf::is_unicode_whitespace(cp)) << static_cast<unsigned>(cp);
  }
}

}  // namespace
