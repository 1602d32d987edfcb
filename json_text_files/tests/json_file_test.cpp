// read_json_file must answer exactly as read_utf8_file followed by parse_json,
// also where it reads in pieces and gives back the text it has passed.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/member_reader.h"
#include "json_text_files/scratch_dir.h"
#include "json_text_files/text.h"
#include "json_text_files/text_reader.h"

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

namespace {

// A member reader that takes plain digits and declines everything else; it
// notes what it was offered and whether it took the last offer.
struct DigitsReader {
  std::vector<std::string> offered;  // the first bytes of each offer
  std::vector<std::size_t> depths;
  bool took_last = false;
  jtf::MemberReader reader{{"a", "b"}, [this](const jtf::MemberText& member) -> std::optional<std::size_t> {
                             offered.emplace_back(member.text.substr(0, 6));
                             depths.push_back(member.remaining_depth);
                             took_last = false;
                             std::size_t i = member.text.find_first_not_of(" \n");
                             const std::size_t end = member.text.find_first_not_of("0123456789", i);
                             if (i == std::string_view::npos || end == i) return std::nullopt;
                             took_last = true;
                             return end == std::string_view::npos ? member.text.size() : end;
                           }};
};

// The document as read, with the member the reader took shown as "<read>":
// the document itself holds a plain null there.
std::string shown(jtf::Json document, const DigitsReader* digits) {
  if (digits != nullptr && digits->took_last) {
    jtf::Json& member = document.at("a").at("b");
    if (!member.is_null()) return "a member taken holds " + jtf::write_compact(member);
    member = "<read>";
  }
  return jtf::write_compact(document);
}

std::string outcome(std::string_view text, DigitsReader* digits) {
  const auto parsed = digits != nullptr ? jtf::parse_json_reading_member(text, digits->reader) : jtf::parse_json(text);
  return parsed ? shown(*parsed, digits) : parsed.error().display();
}

struct MemberCase {
  const char* label;
  std::string text;
  std::vector<std::string> offered;
  std::string expected;  // as `outcome` shows it; empty: as without the reader
};
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.label; }

class MemberReaderTest : public testing::TestWithParam<MemberCase> {};

// Only the member at the path is offered, each time it appears; a member it
// takes holds null and the rest of the document is read as usual; a member
// it declines, and every error, are as without it.
TEST_P(MemberReaderTest, OffersOnlyTheMemberAtItsPath) {
  const MemberCase& c = GetParam();
  DigitsReader digits;
  const std::string expected = c.expected.empty() ? outcome(c.text, nullptr) : c.expected;
  EXPECT_EQ(outcome(c.text, &digits), expected);
  EXPECT_EQ(digits.offered, c.offered);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MemberReaderTest,
    testing::Values(
        MemberCase{"taken", R"({"a": {"c": 1, "b": 12, "d": [2]}, "b": 3})", {" 12, \""},
                   R"({"a":{"b":"<read>","c":1,"d":[2]},"b":3})"},
        MemberCase{"declined", R"({"a": {"b": "x"}})", {" \"x\"}}"}, ""},
        MemberCase{"elsewhere", R"({"x": {"a": {"b": 1}}, "l": [{"a": {"b": 2}}], "b": {"a": 3}})", {}, ""},
        MemberCase{"root_array", R"([{"a": {"b": 1}}])", {}, ""},
        MemberCase{"a_not_object", R"({"a": [{"b": 1}], "a2": {"b": 1}})", {}, ""},
        MemberCase{"repeated_last_declined", R"({"a": {"b": 1}, "a": {"b": "s"}})", {" 1}, \"", " \"s\"}}"}, ""},
        MemberCase{"repeated_last_taken", R"({"a": {"b": "s", "b": 2}})", {" \"s\", ", " 2}}"},
                   R"({"a":{"b":"<read>"}})"},
        MemberCase{"error_after_taken", "{\"a\": {\"b\": 1}\n, \"c\": [1,]}", {" 1}\n, "}, ""},
        MemberCase{"error_in_declined", R"({"a": {"b": [1,]}})", {" [1,]}"}, ""},
        MemberCase{"taken_then_no_comma", R"({"a": {"b": 7 "c": 1}})", {" 7 \"c\""}, ""}),
    jtf::testing::name_from(&MemberCase::label));

TEST(MemberReader, IsToldTheNestingLevelsLeft) {
  DigitsReader digits;
  ASSERT_TRUE(jtf::parse_json_reading_member(R"({"a": {"b": 1}})", digits.reader));
  EXPECT_EQ(digits.depths, std::vector<std::size_t>{jtf::kMaxNestingDepth - 2});
}

TEST_F(JsonFileTest, OffersTheMemberOfALargeFileAsTheTextReaderDoes) {
  // The member lies after text already given back and is followed by more.
  const std::string before = many_lines(15000);
  const std::string document = "{\"x\": " + before + ",\n \"a\": {\"b\": 5}, \"y\": " + before + "}";
  ASSERT_GT(before.size(), 4 * kPiece);
  for (const std::string& text : {document, document.substr(0, document.size() - 3) + ",]}"}) {
    DigitsReader from_file;
    DigitsReader from_text;
    const auto direct = jtf::read_json_file_reading_member(write(text), from_file.reader);
    const std::string expected = outcome(text, &from_text);
    EXPECT_EQ(direct ? shown(*direct, &from_file) : direct.error().parse_error.display(), expected);
    EXPECT_EQ(from_file.offered, std::vector<std::string>{" 5}, \""});
  }
}

}  // namespace
