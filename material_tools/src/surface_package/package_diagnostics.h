#pragma once
// Splits package diagnostics into the `errors` and `warnings` lists of a tool
// result. Only a severity of exactly "error" is an error; "Error", "" and any
// other text count as warnings, so a misspelt severity never fails a package.
// Both keep the package order and drop `line` and `column`.

#include <vector>

#include "common/tool_message.h"
#include "surface_package/surface_package.h"

namespace kesto {

std::vector<ToolMessage> error_diagnostics_as_messages(const std::vector<SurfacePackageDiagnostic>& diagnostics);
std::vector<ToolMessage> warning_diagnostics_as_messages(const std::vector<SurfacePackageDiagnostic>& diagnostics);

}  // namespace kesto
