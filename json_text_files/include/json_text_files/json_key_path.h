#pragma once
// Lenient readers of values inside a JSON document: a missing key or a value
// of another kind gives the empty answer instead of an error.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/json_fwd.h"

namespace jtf {

// `object` may be null (the caller's value was missing or no object). The keys
// are followed from it through nested objects, matched byte for byte.
std::optional<std::string> json_string_at(const Json* object, std::span<const std::string_view> keys);
// Only integers that fit a signed 64-bit value; floats (also 3.0) give none.
std::optional<std::int64_t> json_integer_at(const Json* object, std::span<const std::string_view> keys);
// The string elements of an array leaf, in order, repeats kept; other elements skipped.
std::vector<std::string> json_string_list_at(const Json* object, std::span<const std::string_view> keys);

inline std::optional<std::string> json_string_at(const Json* object,
                                                 std::initializer_list<std::string_view> keys) {
  return json_string_at(object, std::span<const std::string_view>(keys.begin(), keys.size()));
}
inline std::optional<std::int64_t> json_integer_at(const Json* object,
                                                   std::initializer_list<std::string_view> keys) {
  return json_integer_at(object, std::span<const std::string_view>(keys.begin(), keys.size()));
}
inline std::vector<std::string> json_string_list_at(const Json* object,
                                                    std::initializer_list<std::string_view> keys) {
  return json_string_list_at(object, std::span<const std::string_view>(keys.begin(), keys.size()));
}

// The elements of `value` when it is an array, else an empty list.
std::span<const Json> json_array_elements(const Json* value);

// The member `key` of `value` when `value` is an object that has it; else null.
const Json* json_member(const Json* value, std::string_view key);
// The same member when it is an object; else null.
const Json* json_object_member(const Json* value, std::string_view key);
// The same member when it is a string; else null.
const std::string* json_string_member(const Json* value, std::string_view key);

}  // namespace jtf
