#pragma once
// The properties of a template graph node: its `property` array of named values.

#include <string_view>

#include "json_text_files/json_fwd.h"

namespace kesto {

// The `Value` of the first entry of the node's `property` array whose `Name`
// equals `name` (an entry without a string `Name` counts as named ""); none when
// that entry has no `Value`. The result points into `node`.
const jtf::Json* find_property_value(const jtf::Json* node, std::string_view name);

}  // namespace kesto
