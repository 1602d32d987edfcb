#pragma once
// Small builders for the JSON form of result records.

#include <optional>
#include <string>
#include <vector>

#include "json_text_files/json.h"

namespace kesto {

// A list of texts as a JSON array, in their order (an empty list is `[]`).
inline jtf::Json string_array(const std::vector<std::string>& texts) {
  jtf::Json out = jtf::Json::array();
  for (const auto& text : texts) out.push_back(text);
  return out;
}

// A text, or null when there is none.
inline jtf::Json optional_text(const std::optional<std::string>& text) {
  return text ? jtf::Json(*text) : jtf::Json(nullptr);
}

}  // namespace kesto
