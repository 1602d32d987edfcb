// Only a severity of exactly "error" fails a package; order is kept on both sides.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surface_package/package_diagnostics.h"

namespace kesto {
namespace {

// Joins code and message so a whole list can be compared with one EXPECT_EQ.
std::vector<std::string> codes(const std::vector<ToolMessage>& messages) {
  std::vector<std::string> out;
  for (const auto& message : messages) out.push_back(message.code + ":" + message.message);
  return out;
}

// The warning list takes every diagnostic whose severity is not exactly "error": other letter
// cases, a trailing space, a blank severity and info all land there. Empty input gives two empty
// lists.
TEST(DiagnosticSplit, OnlyTheExactSeverityErrorIsAnError) {
  const std::vector<SurfacePackageDiagnostic> diagnostics = {
      {"error", "a", "1", 3u, 4u}, {"Error", "b", "2", {}, {}}, {"", "c", "3", {}, {}},
      {"error ", "d", "4", {}, {}}, {"info", "e", "5", {}, {}},  {"error", "f", "6", {}, {}},
      {"ERROR", "g", "7", {}, {}}, {"warning", "h", "8", {}, {}},
  };
  EXPECT_EQ(codes(error_diagnostics_as_messages(diagnostics)), (std::vector<std::string>{"a:1", "f:6"}));
  EXPECT_EQ(codes(warning_diagnostics_as_messages(diagnostics)),
            (std::vector<std::string>{"b:2", "c:3", "d:4", "e:5", "g:7", "h:8"}));
  EXPECT_TRUE(error_diagnostics_as_messages({}).empty());
  EXPECT_TRUE(warning_diagnostics_as_messages({}).empty());
}

}  // namespace
}  // namespace kesto
