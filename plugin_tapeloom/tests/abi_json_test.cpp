// The C form of JSON values: the conversion both sides of the boundary share.

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/parse_for_test.h"

#include "abi/abi_json.h"
#include "json_text_files/json.h"

namespace {

using jtf::Json;

using jtf::testing::parse_or_fail;

// Scans count bytes and returns false at the first nonzero one. A count of 0 gives true. The
// layout tests use it to check that reserved and unused payload bytes are cleared.
bool all_zero(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// The label names the instantiated test (through name_from) and is what PrintTo prints; json is
// the text that gets parsed.
struct RoundTripCase {
  const char* label;
  const char* json;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Parses the case, converts it to the C form, and takes it back. The check then expects take_json
// to have reset the C value's kind to null.
TEST_P(RoundTrip, KeepsValueAndNumberKinds) {
  const Json original = parse_or_fail(GetParam().json);
  QvJson c_value = qvabi::json_to_abi(original);
  const Json back = qvabi::take_json(c_value);
  // Compared as text: 1 and 1.0 are equal values but not the same kind.
  EXPECT_EQ(jtf::write_compact(back), jtf::write_compact(original));
  EXPECT_EQ(c_value.kind, QV_JSON_NULL) << "take_json leaves null behind";
}

// The cases reach the limits of each number kind: 18446744073709551615 is the largest 64-bit
// unsigned value and -9223372036854775808 the smallest signed one. 1.0 and 1e300 check that floats
// stay floats.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundTrip,
    ::testing::Values(RoundTripCase{"null", "null"}, RoundTripCase{"true", "true"}, RoundTripCase{"false", "false"},
                      RoundTripCase{"zero", "0"}, RoundTripCase{"largest_unsigned", "18446744073709551615"},
                      RoundTripCase{"smallest_signed", "-9223372036854775808"}, RoundTripCase{"minus_one", "-1"},
                      RoundTripCase{"whole_float", "1.0"}, RoundTripCase{"negative_fraction", "-0.5"},
                      RoundTripCase{"large_float", "1e300"}, RoundTripCase{"empty_text", "\"\""},
                      RoundTripCase{"text_with_escapes", "\"h\\u00e9 \\\"q\\\" \\n\""},
                      RoundTripCase{"empty_array", "[]"}, RoundTripCase{"empty_object", "{}"},
                      RoundTripCase{"nested_arrays", "[1,[2,[3,{\"a\":[]}]],\"x\",null]"},
                      RoundTripCase{"nested_objects", "{\"b\":{\"\":1,\"z\":[true]},\"a\":\"\",\"\\u00e9\":2.5}"}),
    jtf::testing::name_from(&RoundTripCase::label));

// Checks which kind tag is set, which union member holds the value, and that the bytes around it
// are zeroed.
TEST(AbiJsonLayout, ScalarsUseTheAgreedPayloads) {
  QvJson yes = qvabi::json_to_abi(Json(true));
  EXPECT_EQ(yes.kind, QV_JSON_BOOL);
  EXPECT_EQ(yes.boolean, 1);
  // A bool lives in boolean, outside the as union, so both reserved and the whole union must stay
  // zero.
  EXPECT_TRUE(all_zero(yes.reserved, sizeof yes.reserved));
  EXPECT_TRUE(all_zero(&yes.as, sizeof yes.as));

  // A non-negative value held as a signed integer still travels as kind 0.
  QvJson five = qvabi::json_to_abi(Json(std::int64_t{5}));
  EXPECT_EQ(five.kind, QV_JSON_NUMBER);
  EXPECT_EQ(five.as.number.kind, QV_NUMBER_UNSIGNED);
  EXPECT_EQ(five.as.number.bits.u, 5u);
  EXPECT_EQ(five.as.number.unused, 0u);

  // Negative integers go in the signed slot bits.i, tagged QV_NUMBER_NEGATIVE.
  QvJson negative = qvabi::json_to_abi(Json(std::int64_t{-7}));
  EXPECT_EQ(negative.as.number.kind, QV_NUMBER_NEGATIVE);
  EXPECT_EQ(negative.as.number.bits.i, -7);

  // A whole number built as a double, here 2.0, keeps QV_NUMBER_FLOAT rather than being turned
  // into an unsigned integer.
  QvJson whole = qvabi::json_to_abi(Json(2.0));
  EXPECT_EQ(whole.as.number.kind, QV_NUMBER_FLOAT);
  EXPECT_EQ(whole.as.number.bits.f, 2.0);
}

// Empty text, arrays and objects must have capacity 0 and a placeholder pointer instead of an
// allocation.
TEST(AbiJsonLayout, EmptyTextsAndListsOwnNothing) {
  QvJson text = qvabi::json_to_abi(Json(""));
  EXPECT_EQ(text.as.string.capacity, 0u);
  EXPECT_EQ(text.as.string.len, 0u);
  EXPECT_EQ(text.as.string.ptr, QV_TEXT_PLACEHOLDER);

  QvJson array = qvabi::json_to_abi(Json::array());
  EXPECT_EQ(array.as.array.capacity, 0u);
  EXPECT_EQ(static_cast<void*>(array.as.array.ptr), QV_LIST_PLACEHOLDER);

  QvJson object = qvabi::json_to_abi(Json::object());
  EXPECT_EQ(static_cast<void*>(object.as.object.ptr), QV_LIST_PLACEHOLDER);
  // Freeing placeholders must not touch them (ASan would catch a free of 1 or 8).
  qvabi::free_json(text);
  qvabi::free_json(array);
  qvabi::free_json(object);
}

// Expected order by unsigned byte: "" first, then "Z" (0x5A) before "a" (0x61), "a" before its
// extension "ab", and last the two-byte é, whose lead byte 0xC3 is above every ASCII byte.
TEST(AbiJsonLayout, ObjectKeysAscendInUnsignedByteOrder) {
  const Json object = parse_or_fail(R"({"\u00e9": 1, "ab": 2, "a": 3, "Z": 4, "": 5})");
  QvJson c_value = qvabi::json_to_abi(object);
  ASSERT_EQ(c_value.kind, QV_JSON_OBJECT);
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < c_value.as.object.len; ++i) keys.emplace_back(qvabi::view(c_value.as.object.ptr[i].key));
  EXPECT_EQ(keys, (std::vector<std::string>{"", "Z", "a", "ab", "\xC3\xA9"}));
  qvabi::free_json(c_value);
}

// The entries arrive as title then id, and the object comes out as id then title.
TEST(AbiJsonLayout, ReceivedEntriesInAnyOrderBecomeASortedObject) {
  QvEntry entries[2] = {qvabi::make_entry("title", Json("t")), qvabi::make_entry("id", Json("i"))};
  const QvEntryList list{0, entries, 2};  // capacity 0: the array is ours, not the list's
  const Json object = qvabi::object_from_entries(list);
  EXPECT_EQ(jtf::write_compact(object), R"({"id":"i","title":"t"})");
  // The list did not own the stack array, so each key and value made by make_entry is freed here
  // one at a time.
  for (auto& entry : entries) {
    qvabi::free_owned_text(entry.key);
    qvabi::free_json(entry.value);
  }
}

TEST(AbiMemory, StatusesAndErrorsCarryKindAndMessage) {
  QvStatus ok = qvabi::status_ok();
  EXPECT_TRUE(qvabi::is_ok(ok));
  // A success status must leave its whole payload zeroed.
  EXPECT_TRUE(all_zero(&ok.payload, sizeof ok.payload));

  QvStatus failed = qvabi::status_error({9, "boom"});
  EXPECT_FALSE(qvabi::is_ok(failed));
  const qvabi::PluginError error = qvabi::take_status_error(failed);
  EXPECT_EQ(error.kind, 9u);
  EXPECT_EQ(error.message, "boom");

  // "execute_workflow_step" is 21 bytes, which is the length the C error message must record.
  QvResult result = qvabi::result_error({6, "execute_workflow_step"});
  EXPECT_EQ(result.tag, QV_RESULT_ERROR);
  EXPECT_EQ(result.payload.error.message.len, 21u);
  qvabi::free_error(result.payload.error);
}

}  // namespace
