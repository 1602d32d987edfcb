// Writing records from their field declarations: what is left out, what is
// written as null, number kinds, moving out of an rvalue, and the pretty text
// in declared order.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace writerecords {

// When line is empty the "line" key is left out, as the first part in the expected compact text
// shows.
struct Part {
  std::string label;
  std::optional<std::uint64_t> line;  // left out when absent
};

// zeta is declared first, but the JSON value orders keys alphabetically. That is what lets the
// pretty-text test tell declared order from sorted order.
struct Whole {
  std::string zeta;
  std::int64_t count = 0;
  double ratio = 0.0;
  bool shown = true;                          // left out while true
  std::optional<std::array<double, 2>> span;  // null when absent
  std::map<std::string, jtf::Json> settings;
  std::vector<Part> parts;
};

}  // namespace writerecords

JTF_DECLARE_RECORD(writerecords, Part);
JTF_DECLARE_RECORD(writerecords, Whole);

const std::vector<jtf::FieldDesc<writerecords::Part>>& jtf::RecordDecl<writerecords::Part>::fields() {
  using R = writerecords::Part;
  static const std::vector<FieldDesc<R>> f = {required_field("label", &R::label), optional_field("line", &R::line)};
  return f;
}

// shown is written only when it differs from its default of true. span is required, so an empty
// optional is written as null rather than left out.
const std::vector<jtf::FieldDesc<writerecords::Whole>>& jtf::RecordDecl<writerecords::Whole>::fields() {
  using R = writerecords::Whole;
  static const std::vector<FieldDesc<R>> f = {
      required_field("zeta", &R::zeta),
      required_field("count", &R::count),
      required_field("ratio", &R::ratio),
      defaulted_field("shown", &R::shown, true, written_unless_default),
      required_field("span", &R::span),
      required_field("settings", &R::settings),
      required_field("parts", &R::parts),
  };
  return f;
}

namespace {

using writerecords::Part;
using writerecords::Whole;

// The quote and the é check escaping. "b" is inserted before "a" to show that output order does
// not follow insertion. The second part's 7u is meant to come out as an unsigned number.
Whole sample() {
  Whole whole;
  whole.zeta = "z\"é";
  whole.count = -3;
  whole.ratio = 2.0;
  whole.settings["b"] = jtf::Json::array({1, "x"});
  whole.settings["a"] = jtf::Json::object();
  whole.parts = {{"first", std::nullopt}, {"second", 7u}};
  return whole;
}

// ratio 2.0 is written as "2.0", not "2", so the floating kind survives the text. The is_number_*
// checks confirm that each value kept its own kind.
TEST(RecordWriting, ValueFormLeavesOutAbsentAndDefaultedFieldsAndKeepsNumberKinds) {
  const Whole whole = sample();
  const jtf::Json value = jtf::to_json_value(whole);
  EXPECT_EQ(jtf::write_compact(value),
            R"({"count":-3,"parts":[{"label":"first"},{"label":"second","line":7}],"ratio":2.0,)"
            R"("settings":{"a":{},"b":[1,"x"]},"span":null,"zeta":"z\"é"})");
  EXPECT_TRUE(value.at("count").is_number_integer());
  EXPECT_TRUE(value.at("parts")[1].at("line").is_number_unsigned());
  EXPECT_TRUE(value.at("ratio").is_number_float());

  Whole other = sample();
  other.shown = false;
  other.span = std::array<double, 2>{0.0, 1.5};
  const jtf::Json changed = jtf::to_json_value(other);
  EXPECT_EQ(changed.at("shown"), jtf::Json(false));
  EXPECT_EQ(jtf::write_compact(changed.at("span")), "[0.0,1.5]");
}

TEST(RecordWriting, AnRvalueIsMovedIntoTheSameValue) {
  Whole whole = sample();
  whole.zeta = std::string(100, 'q');  // long enough to live outside the string object
  const jtf::Json copied = jtf::to_json_value(whole);
  // The string is emptied after the move, which shows the record was moved from rather than
  // copied.
  const jtf::Json moved = jtf::to_json_value(std::move(whole));
  EXPECT_EQ(moved, copied);
  EXPECT_TRUE(whole.zeta.empty());  // NOLINT(bugprone-use-after-move): the move is what is tested
}

// level() returning 0 after the write means every opened bracket was closed. Shortening parts and
// settings keeps the expected text small. shown stays true and is therefore absent.
TEST(RecordWriting, PrettyTextFollowsDeclaredOrder) {
  std::string text;
  jtf::PrettyJsonWriter writer(text);
  Whole whole = sample();
  whole.parts.resize(1);
  whole.settings.erase("b");
  jtf::write_record_text(whole, writer);
  EXPECT_EQ(writer.level(), 0u);
  EXPECT_EQ(text,
            "{\n"
            "  \"zeta\": \"z\\\"é\",\n"
            "  \"count\": -3,\n"
            "  \"ratio\": 2.0,\n"
            "  \"span\": null,\n"
            "  \"settings\": {\n"
            "    \"a\": {}\n"
            "  },\n"
            "  \"parts\": [\n"
            "    {\n"
            "      \"label\": \"first\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

}  // namespace
