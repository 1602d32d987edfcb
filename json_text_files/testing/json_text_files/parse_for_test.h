#pragma once
// Test helper: parses JSON text that a test wrote itself, failing the test
// (not aborting it) when the text is not valid.

#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "json_text_files/json.h"

namespace jtf::testing {

inline Json parse_or_fail(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().display()) << " in " << text;
  return parsed ? std::move(*parsed) : Json();
}

}  // namespace jtf::testing
