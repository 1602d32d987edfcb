#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "json_text_files/json.h"

namespace {

using jtf::Json;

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
  for (const Json& sample : {value, Json(5), Json::array(), Json("x")}) {
    std::ostringstream pretty;
    jtf::write_pretty_to(pretty, sample);
    EXPECT_EQ(pretty.str(), jtf::write_pretty(sample));
    std::ostringstream compact;
    jtf::write_compact_to(compact, sample);
    EXPECT_EQ(compact.str(), jtf::write_compact(sample));
  }
  EXPECT_GT(jtf::write_compact(value).size(), std::size_t{4} << 16);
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
