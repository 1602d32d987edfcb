#pragma once
// The half of the surface lint that reads shader code: incomplete namespace
// expressions and stray tokens, texture use in the shared include, `input.` /
// `surface.` members the engine does not offer, forbidden surface
// assignments, PS code without a surface output, and SYS_/GLOBAL_ builtins.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "surface_compiler/surface_document.h"
#include "surface_package/surface_package.h"

namespace kesto {

using FindingKeys = std::set<std::string, std::less<>>;

void lint_surface_code(const SurfaceDocument& document, std::vector<SurfacePackageDiagnostic>& diagnostics);

// `owner` is the pass name, or the custom function's name with the stage label
// "HLSLINCLUDE"; `code` is scanned as stored, comments included.
void check_builtin_symbols(std::string_view owner, std::string_view stage_label, std::string_view code,
                           std::string_view shading_model, std::string_view material_effect,
                           std::vector<SurfacePackageDiagnostic>& diagnostics,
                           const std::set<std::string, std::less<>>& declared_property_names, FindingKeys& builtin_keys);

}  // namespace kesto
