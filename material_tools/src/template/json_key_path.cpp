/*
 * Provides null-tolerant lookups into a parsed JSON tree. Each helper accepts a possibly null
 * pointer and yields null, an empty span, an empty list or no value when a step is missing or has
 * the wrong kind, so callers can chain lookups without checking each step. Pointers and spans that
 * are returned point into the given tree and are valid only while it lives.
 */
#include "template/json_key_path.h"

#include <limits>

#include "json_text_files/json.h"

namespace kesto {
namespace {

// Each key descends one object level, and the first missing key or non-object ends the walk with
// null. An empty key list returns the start pointer unchanged.
const jtf::Json* walk(const jtf::Json* object, std::span<const std::string_view> keys) {
  const jtf::Json* current = object;
  for (const std::string_view key : keys) {
    current = json_member(current, key);
    if (current == nullptr) return nullptr;
  }
  return current;
}

}  // namespace

const jtf::Json* json_member(const jtf::Json* value, std::string_view key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto& members = value->get_ref<const jtf::Json::object_t&>();
  const auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}

const jtf::Json* json_object_member(const jtf::Json* value, std::string_view key) {
  const jtf::Json* member = json_member(value, key);
  return member != nullptr && member->is_object() ? member : nullptr;
}

const std::string* json_string_member(const jtf::Json* value, std::string_view key) {
  const jtf::Json* member = json_member(value, key);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

std::span<const jtf::Json> json_array_elements(const jtf::Json* value) {
  // A null or non-array value gives an empty span rather than failing.
  if (value == nullptr || !value->is_array()) return {};
  return value->get_ref<const jtf::Json::array_t&>();
}

std::optional<std::string> json_string_at(const jtf::Json* object, std::span<const std::string_view> keys) {
  const jtf::Json* leaf = walk(object, keys);
  if (leaf == nullptr || !leaf->is_string()) return std::nullopt;
  return leaf->get_ref<const std::string&>();
}

std::optional<std::int64_t> json_integer_at(const jtf::Json* object, std::span<const std::string_view> keys) {
  const jtf::Json* leaf = walk(object, keys);
  if (leaf == nullptr) return std::nullopt;
  // Unsigned values above the int64 maximum give no value instead of wrapping; for example, 2^63
  // yields nullopt.
  if (leaf->is_number_unsigned()) {
    const auto value = leaf->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  // Floating-point numbers, strings and other kinds yield no value, so 1000.5 is not truncated.
  if (leaf->is_number_integer()) return leaf->get<std::int64_t>();
  return std::nullopt;
}

std::vector<std::string> json_string_list_at(const jtf::Json* object, std::span<const std::string_view> keys) {
  std::vector<std::string> out;
  const jtf::Json* leaf = walk(object, keys);
  if (leaf == nullptr || !leaf->is_array()) return out;
  // Non-string elements are skipped, so ["a", 1, "b"] gives {"a", "b"}.
  for (const auto& element : *leaf) {
    if (element.is_string()) out.push_back(element.get_ref<const std::string&>());
  }
  return out;
}

const jtf::Json* find_property_value(const jtf::Json* node, std::string_view name) {
  const jtf::Json* properties = json_member(node, "property");
  if (properties == nullptr || !properties->is_array()) return nullptr;
  for (const auto& entry : *properties) {
    const std::string* entry_name = json_string_member(&entry, "Name");
    // An entry without a string Name compares as the empty text, so looking up "" matches the
    // first such entry.
    const std::string_view entry_text = entry_name != nullptr ? std::string_view(*entry_name) : std::string_view{};
    if (entry_text == name) return json_member(&entry, "Value");
  }
  return nullptr;
}

}  // namespace kesto
