#pragma once
// Checks a read ".msf" document against the engine contract and the rules of
// the v1 package. Findings are appended as coded diagnostics; the document is
// never changed and nothing is refused here.

#include <string_view>
#include <vector>

#include "surface_compiler/msf_block_parsers.h"
#include "surface_compiler/surface_document.h"
#include "surface_package/surface_package.h"

namespace kesto {

void lint_surface_document(const SurfaceDocument& document, std::vector<SurfacePackageDiagnostic>& diagnostics);

void check_single_value_tag(const MsfTextMap& tags, std::string_view tag_name, const std::vector<std::string>& allowed,
                            std::vector<SurfacePackageDiagnostic>& diagnostics);
void check_multi_value_tag(const MsfTextMap& tags, std::string_view tag_name, const std::vector<std::string>& allowed,
                           std::vector<SurfacePackageDiagnostic>& diagnostics);

// The shading model and material effect the Tags select, as stored, with the
// engine's defaults "Phong" and "Default".
std::string_view tag_shading_model(const MsfTextMap& tags);
std::string_view tag_material_effect(const MsfTextMap& tags);

}  // namespace kesto
