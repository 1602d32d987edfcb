#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "json_text_files/json.h"

namespace {

using jtf::Json;

// The pieces write_pretty_pieces hands on, joined; none is over two stream pieces.
std::string pieces_of(const Json& value) {
  std::string pieces;
  jtf::write_pretty_pieces(value, [&pieces](std::string_view piece) {
    EXPECT_LE(piece.size(), std::size_t{2} << 16);
    pieces += piece;
    return true;
  });
  return pieces;
}

TEST(Writer, PrettyUsesTwoSpacesAndWritesEmptyContainersInline) {
  Json value = {{"b", Json::array({1, Json::object(), Json::array()})}, {"a", {{"x", nullptr}}}, {"c", "s"}};
  EXPECT_EQ(jtf::write_pretty(value),
            "{\n"
            "  \"a\": {\n"
            "    \"x\": null\n"
            "  },\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"c\": \"s\"\n"
            "}");
  EXPECT_EQ(jtf::write_pretty(Json::object()), "{}");
  EXPECT_EQ(jtf::write_pretty(Json::array()), "[]");
  EXPECT_EQ(jtf::write_pretty(Json(5)), "5");
}

TEST(Writer, CompactHasNoWhiteSpaceAndKeysInByteOrder) {
  Json value = {{"b", true}, {"B", false}, {"a", Json::array({-1, 2u, 0.5})}, {"\xC3\xA9", nullptr}};
  EXPECT_EQ(jtf::write_compact(value), "{\"B\":false,\"a\":[-1,2,0.5],\"b\":true,\"\xC3\xA9\":null}");
}

TEST(Writer, EscapesOnlyWhatJsonRequires) {
  const std::string text = std::string("q\"b\\n\nr\rt\tb\bf\f") + '\0' + "\x01\x1f\x7f/\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(jtf::write_compact(Json(text)),
            "\"q\\\"b\\\\n\\nr\\rt\\tb\\bf\\f\\u0000\\u0001\\u001f\x7f/\xC3\xA9\xF0\x9F\x98\x80\"");
  std::string appended;
  jtf::append_json_string(appended, "a\"");
  EXPECT_EQ(appended, "\"a\\\"\"");
}

// A byte that needs an escape is found at every position of a run of plain
// bytes, and the bytes next to the ones it looks for (space, '!', '#', '[',
// ']', DEL, UTF-8) pass as they are.
TEST(Writer, EscapesTheSameWhereverTheByteStands) {
  const auto one_by_one = [](std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\x1f': out += "\\u001f"; break;
        case '\x01': out += "\\u0001"; break;
        default: out += c;
      }
    }
    return out + "\"";
  };
  const std::string full = " !#[]\x7f\xc3\xa9" "abcdefghijklmn";
  // No plain byte, a few, and the whole run.
  for (const std::size_t length : {std::size_t{0}, std::size_t{6}, std::size_t{9}, full.size()}) {
    const std::string plain = full.substr(0, length);
    for (const char special : {'"', '\\', '\n', '\x1f', '\x01'}) {
      for (std::size_t at = 0; at <= plain.size(); ++at) {
        std::string text = plain;
        text.insert(at, 1, special);
        std::string written;
        jtf::append_json_string(written, text);
        EXPECT_EQ(written, one_by_one(text)) << static_cast<int>(special) << " at " << at << " of " << length;
      }
    }
  }
}

TEST(Writer, ReadsBackWhatItWrites) {
  const std::string text =
      R"({"a":[1,-2,3.25,1e-7,18446744073709551615,-9223372036854775808],"b":{"c":"\u0001\"x\""},"d":[]})";
  auto parsed = jtf::parse_json(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(jtf::write_compact(*parsed), R"({"a":[1,-2,3.25,1e-7,18446744073709551615,-9223372036854775808],"b":{"c":"\u0001\"x\""},"d":[]})");
  auto again = jtf::parse_json(jtf::write_pretty(*parsed));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *parsed);
}

// The streamed forms hand their text on in pieces; a value of several pieces
// (escapes, floats and deep nesting included) must come out byte for byte as
// the whole-text forms write it.
TEST(Writer, StreamedTextEqualsTheWholeText) {
  Json value = Json::object();
  for (int i = 0; i < 3000; ++i) {
    Json entry = {{"name", "n\"" + std::to_string(i) + "\u00e9\n"}, {"value", i * 0.25 - 7.5}};
    entry["nested"] = {{"list", Json::array({i, -i, nullptr, true, Json::object(), Json::array()})}};
    value["k" + std::to_string(i)] = std::move(entry);
  }
  // Long strings, plain and full of escapes, are handed on in pieces too.
  const Json long_texts = {{"a", std::string(300000, 'a')}, {"b", std::string(200000, '\n')}, {"c", 1}};
  for (const Json& sample : {value, Json(5), Json::array(), Json("x"), long_texts}) {
    std::ostringstream pretty;
    jtf::write_pretty_to(pretty, sample);
    EXPECT_EQ(pretty.str(), jtf::write_pretty(sample));
    EXPECT_EQ(pieces_of(sample), pretty.str());
    std::ostringstream compact;
    jtf::write_compact_to(compact, sample);
    EXPECT_EQ(compact.str(), jtf::write_compact(sample));
  }
  EXPECT_GT(jtf::write_compact(value).size(), std::size_t{4} << 16);
  // A receiver that refuses more is handed nothing after its refusal.
  for (const Json& sample : {value, long_texts}) {
    int handed = 0;
    jtf::write_pretty_pieces(sample, [&handed](std::string_view) { return ++handed < 2; });
    EXPECT_EQ(handed, 2);
  }
}

// Large documents are handed on in pieces as the writer goes; the text must be
// byte for byte the whole text of write_pretty and write_compact, whatever the
// document's shape (long runs of children, long strings with escapes and
// two-byte characters where pieces meet).
TEST(Writer, LargeDocumentsComeOutAsTheWholeText) {
  Json many = Json::array();
  for (int i = 0; i < 6000; ++i) {
    many.push_back({{"id", "n\"" + std::to_string(i)}, {"x", i * 0.1}, {"tags", Json::array({i, nullptr, Json::object()})}});
  }
  Json members = Json::object();
  for (int i = 0; i < 300; ++i) members["m" + std::to_string(i)] = Json::array({i, "t", Json::array({1.5, -2})});
  Json nested = Json::object();
  nested["deep"] = {{"a", many}, {"b", Json::array()}, {"c", std::string(10000, 'q') + "\n"}};
  // Strings many pieces long. The writer copies a plain run shorter than its
  // 64 KiB piece into its buffer and hands a longer one on in pieces straight
  // from the string: the runs between these escapes are one byte short of a
  // piece and exactly a piece, and the first piece of the last run ends
  // inside a two-byte character.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  std::string edges(700000, 'e');
  edges[kPiece - 1] = '"';
  edges[kPiece] = '\n';
  edges[2 * kPiece + 1] = '\\';
  edges.replace(3 * kPiece + 1, 2, "\xc3\xa9");
  const Json long_strings = {{"code", edges}, {"more", Json::array({std::string(400000, '\t'), 1})}, {"small", "x"}};
  const std::vector<Json> samples = {
      long_strings,
      many,
      Json::array({many, members, 7, "short", std::string(5000, 'z')}),
      {{"Shader", {{"Members", members}, {"Empty", Json::object()}}}, {"nodes", many}, {"nested", nested}},
      {{"one", many}},
  };
  for (const Json& sample : samples) {
    const std::string pretty = jtf::write_pretty(sample);
    EXPECT_EQ(pieces_of(sample), pretty);
    std::ostringstream pretty_stream;
    jtf::write_pretty_to(pretty_stream, sample);
    EXPECT_EQ(pretty_stream.str(), pretty);
    std::ostringstream compact;
    jtf::write_compact_to(compact, sample);
    EXPECT_EQ(compact.str(), jtf::write_compact(sample));

    // A receiver that refuses more is handed nothing after its refusal.
    for (const int accepted : {1, 5}) {
      int handed = 0;
      jtf::write_pretty_pieces(sample, [&handed, accepted](std::string_view) { return ++handed < accepted; });
      EXPECT_EQ(handed, accepted);
    }
  }
}

TEST(FloatFormat, ShortestDigitsInTheFixedOrScientificLayout) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {100.0, "100.0"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.5, "1.5"},
      {123.456, "123.456"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {2.0 / 3.0, "0.6666666666666666"},
      {0.001, "0.001"},
      {0.0001, "0.0001"},
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {123456789012345.67, "123456789012345.67"},
      {1e20, "1e20"},
      {-1.5e300, "-1.5e300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jtf::format_json_float(c.value), c.text) << c.text;
    auto back = jtf::parse_json(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(back->get<double>(), c.value) << c.text;
  }
}

TEST(FloatFormat, NonFiniteValuesAreWrittenAsNull) {
  EXPECT_EQ(jtf::write_compact(Json(std::nan(""))), "null");
  EXPECT_EQ(jtf::write_compact(Json(std::numeric_limits<double>::infinity())), "null");
}

}  // namespace
