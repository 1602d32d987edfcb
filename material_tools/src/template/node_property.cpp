/*
 * Finds a named value in a template node's property array by scanning the entries in order,
 * returning a pointer into the node for the first entry whose Name matches.
 */
#include "template/node_property.h"

#include <string>

#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"

namespace kesto {

const jtf::Json* find_property_value(const jtf::Json* node, std::string_view name) {
  const jtf::Json* properties = jtf::json_member(node, "property");
  if (properties == nullptr || !properties->is_array()) return nullptr;
  for (const auto& entry : *properties) {
    const std::string* entry_name = jtf::json_string_member(&entry, "Name");
    const std::string_view entry_text = entry_name != nullptr ? std::string_view(*entry_name) : std::string_view{};
    // The scan stops at the first match even when that entry has no Value; in that case it returns
    // null without trying later entries.
    if (entry_text == name) return jtf::json_member(&entry, "Value");
  }
  return nullptr;
}

}  // namespace kesto
