// read_json_file must answer exactly as read_utf8_file followed by parse_json,
// also where it reads in pieces and gives back the text it has passed.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/scratch_dir.h"
#include "json_text_files/text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 18;  // the reader's read piece and release step

class JsonFileTest : public testing::Test {
 protected:

  fs::path write(const std::string& bytes) {
    const auto path = dir_ / ("doc" + std::to_string(count_++) + ".json");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The file read both ways gives the same value or the same error.
  void expect_same_answer(const std::string& bytes) {
    const auto path = write(bytes);
    const auto direct = jtf::read_json_file(path);
    if (!jtf::is_valid_utf8(bytes)) {
      ASSERT_FALSE(direct);
      EXPECT_EQ(direct.error().kind, jtf::JsonFileError::Kind::Read);
      EXPECT_EQ(direct.error().read_error, jtf::kInvalidUtf8Text);
      return;
    }
    const auto expected = jtf::parse_json(bytes);
    if (expected) {
      ASSERT_TRUE(direct) << direct.error().parse_error.display() << direct.error().read_error;
      EXPECT_EQ(*direct, *expected);
    } else {
      ASSERT_FALSE(direct);
      EXPECT_EQ(direct.error().kind, jtf::JsonFileError::Kind::Parse);
      EXPECT_EQ(direct.error().parse_error.display(), expected.error().display());
    }
  }

  jtf::testing::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  int count_ = 0;
};

// `count` array items, one per line, each long enough to fill many pages.
std::string many_lines(std::size_t count) {
  std::string text = "[\n";
  for (std::size_t i = 0; i < count; ++i) {
    text += "  {\"name\": \"item " + std::to_string(i) + " \xE8\x8A\x82\\n\", \"value\": " + std::to_string(i * 7) +
            ".25, \"tags\": [true, false, null]},\n";
  }
  text += "  0\n]";
  return text;
}

TEST_F(JsonFileTest, ReadsTheSameValuesAndErrorsAsTheTextReaderInLargeFiles) {
  const std::string document = many_lines(40000);  // a few megabytes
  ASSERT_GT(document.size(), 8 * kPiece);
  expect_same_answer(document);
  // Errors far into the file, after the text before them was given back.
  expect_same_answer(document.substr(0, document.size() - 4) + "x\n]");
  expect_same_answer(document.substr(0, document.size() / 2));
  std::string bad_escape = document;
  bad_escape.replace(document.size() * 3 / 4, 0, "\"\\q\"");
  expect_same_answer(bad_escape);
  // One line longer than several release steps: its start lies in text given back.
  std::string long_line = "{\"a\": \"x\",\n \"b\": [" + std::string(5 * kPiece, ' ') + "1, 2,]}";
  expect_same_answer(long_line);
  expect_same_answer(std::string(3 * kPiece, '\n') + "[1, 2");
  expect_same_answer("");
  expect_same_answer("  \n");
}

TEST_F(JsonFileTest, ChecksUtf8AcrossTheReadPieces) {
  // A sequence starting 0 to 4 bytes before the end of the first piece.
  for (std::size_t back = 0; back <= 4; ++back) {
    for (const std::string sequence : {"\xE8\x8A\x82", "\xF0\x9F\x98\x80", "\xE8\x8A", "\xE8\x8A\x82\x82", "\x80"}) {
      std::string text(kPiece - back, 'a');
      text.front() = '"';
      expect_same_answer(text + sequence + "b\"");
    }
  }
}

TEST_F(JsonFileTest, ReportsTheFileReadersErrors) {
  const std::string folder = dir_.string();
  const std::string missing = (dir_ / "missing.json").string();
  // Bytes that are not UTF-8 are reported before a syntax error ahead of them.
  const std::string not_utf8 = write("{ oops \xFF }").string();
  const std::string with_nul = missing + std::string("\0x", 2);
  for (const std::string& path : {folder, missing, not_utf8, with_nul}) {
    const auto expected = jtf::read_utf8_file(path);
    ASSERT_FALSE(expected);
    const auto direct = jtf::read_json_file(path);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().kind, jtf::JsonFileError::Kind::Read);
    EXPECT_EQ(direct.error().read_error, expected.error());
  }
}

TEST_F(JsonFileTest, ReadsAStreamOfUnknownLength) {
  const auto fifo = dir_ / "stream.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string document = many_lines(3000);  // more than the first buffer of a stream
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << document; });
  const auto direct = jtf::read_json_file(fifo);
  writer.join();
  ASSERT_TRUE(direct) << direct.error().parse_error.display() << direct.error().read_error;
  EXPECT_EQ(*direct, jtf::parse_json(document).value());
}

// Random documents, some of them broken by one changed byte, some of them
// longer than several read pieces.
TEST_F(JsonFileTest, AnswersAsTheTextReaderOnRandomDocuments) {
  std::mt19937 random(20241214);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::string pieces[] = {"\"k\": ", "\"\xE6\xBC\xAB\xE5\x8F\x8D\": ", "\"a\\\"b\\u00e9\\ud83d\\ude00\"",
                                "-12.5e3", "18446744073709551616", "0", "true", "null", "\"\"", "\n", " ", "\t"};
  const std::string breakers[] = {"\xFF", "\xE8", "\"", "\\", ",", "]", "}", "\x01", "\n", "1e999", "\\u12"};
  for (int round = 0; round < 60; ++round) {
    const std::size_t items = round % 10 == 0 ? 30000 : pick(200) + 1;
    std::string text = "{\"items\": [";
    for (std::size_t i = 0; i < items; ++i) {
      if (i != 0) text += ",";
      if (pick(4) == 0) text += "\n";
      switch (pick(4)) {
        case 0:
          text += "{" + pieces[pick(2)] + pieces[2 + pick(6)] + "}";
          break;
        case 1:
          text += "[" + pieces[2 + pick(6)] + ", " + pieces[2 + pick(6)] + "]";
          break;
        default:
          text += pieces[2 + pick(7)];
          break;
      }
      text += pieces[9 + pick(3)];
    }
    text += "]}";
    if (round % 3 != 0) text.replace(pick(text.size()), 1, breakers[pick(std::size(breakers))]);
    expect_same_answer(text);
  }
}

}  // namespace

namespace {

std::atomic<int> storage_enters{0};
std::atomic<int> storage_leaves{0};

// A scope within a scope on the same thread is no new document; one on
// another thread is.
TEST(DocumentStorageScope, OnlyTheOutermostScopeOfAThreadEntersAndLeaves) {
  jtf::set_document_storage({[] { ++storage_enters; }, [] { ++storage_leaves; }, nullptr});
  {
    const jtf::DocumentStorageScope outer;
    {
      const jtf::DocumentStorageScope inner;
      EXPECT_EQ(storage_enters.load(), 1);
    }
    EXPECT_EQ(storage_leaves.load(), 0);
    std::thread([] { const jtf::DocumentStorageScope elsewhere; }).join();
    EXPECT_EQ(storage_enters.load(), 2);
    EXPECT_EQ(storage_leaves.load(), 1);
  }
  EXPECT_EQ(storage_leaves.load(), 2);
  jtf::set_document_storage({});
}

}  // namespace
