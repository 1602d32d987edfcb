/*
 * Both public functions run one filter over the package diagnostics with opposite settings, so
 * each diagnostic lands in exactly one of the two lists as a code and message pair.
 */
#include "surface_package/package_diagnostics.h"

#include <string_view>

namespace kesto {
namespace {

constexpr std::string_view kErrorSeverity = "error";

std::vector<ToolMessage> messages_where(const std::vector<SurfacePackageDiagnostic>& diagnostics, bool errors) {
  std::vector<ToolMessage> out;
  for (const auto& diagnostic : diagnostics) {
    // The severity test must equal the requested side.
    if ((diagnostic.severity == kErrorSeverity) == errors) out.push_back({diagnostic.code, diagnostic.message});
  }
  return out;
}

}  // namespace

std::vector<ToolMessage> error_diagnostics_as_messages(const std::vector<SurfacePackageDiagnostic>& diagnostics) {
  return messages_where(diagnostics, true);
}

std::vector<ToolMessage> warning_diagnostics_as_messages(const std::vector<SurfacePackageDiagnostic>& diagnostics) {
  return messages_where(diagnostics, false);
}

}  // namespace kesto
