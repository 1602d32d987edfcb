/*
 * Looks up typed values in a parsed JSON tree by one key or by a path of keys, answering with
 * null, an empty optional, span or vector instead of an error when a step is missing or has the
 * wrong type. json_member is the single lookup step: it checks that the value is an object and
 * finds the key. The typed helpers filter its result by kind, and walk chains it over a key list
 * so that the *_at functions test only the leaf. Returned pointers and spans point into the tree
 * passed in and must not outlive it.
 */
#include "json_text_files/json_key_path.h"

#include <limits>

#include "json_text_files/json.h"

namespace jtf {
namespace {

// An empty key list returns the starting value itself, even when that is null; a null start or any
// missing step ends the walk with null.
const Json* walk(const Json* object, std::span<const std::string_view> keys) {
  const Json* current = object;
  for (const std::string_view key : keys) {
    current = json_member(current, key);
    if (current == nullptr) return nullptr;
  }
  return current;
}

}  // namespace

// Arrays, scalars and null give null rather than failing, which is what lets walk chain lookups.
const Json* json_member(const Json* value, std::string_view key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto& members = value->get_ref<const Json::object_t&>();
  const auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}

const Json* json_object_member(const Json* value, std::string_view key) {
  const Json* member = json_member(value, key);
  return member != nullptr && member->is_object() ? member : nullptr;
}

const std::string* json_string_member(const Json* value, std::string_view key) {
  const Json* member = json_member(value, key);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

// A null or non-array value gives an empty span, so callers can loop without a type check.
std::span<const Json> json_array_elements(const Json* value) {
  if (value == nullptr || !value->is_array()) return {};
  return value->get_ref<const Json::array_t&>();
}

std::optional<std::string> json_string_at(const Json* object, std::span<const std::string_view> keys) {
  const Json* leaf = walk(object, keys);
  if (leaf == nullptr || !leaf->is_string()) return std::nullopt;
  return leaf->get_ref<const std::string&>();
}

// Unsigned values are accepted up to INT64_MAX; 9223372036854775808 (2^63) exceeds it and gives
// nullopt. Floats give nullopt even when whole, such as 3.0.
std::optional<std::int64_t> json_integer_at(const Json* object, std::span<const std::string_view> keys) {
  const Json* leaf = walk(object, keys);
  if (leaf == nullptr) return std::nullopt;
  if (leaf->is_number_unsigned()) {
    const auto value = leaf->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  // is_number_integer is also true for unsigned numbers, so the unsigned branch must come first
  // for its range check to apply.
  if (leaf->is_number_integer()) return leaf->get<std::int64_t>();
  return std::nullopt;
}

// Non-string elements are skipped silently; a missing path or a non-array leaf gives an empty
// list, the same as an empty array.
std::vector<std::string> json_string_list_at(const Json* object, std::span<const std::string_view> keys) {
  std::vector<std::string> out;
  const Json* leaf = walk(object, keys);
  if (leaf == nullptr || !leaf->is_array()) return out;
  for (const auto& element : *leaf) {
    if (element.is_string()) out.push_back(element.get_ref<const std::string&>());
  }
  return out;
}

}  // namespace jtf
