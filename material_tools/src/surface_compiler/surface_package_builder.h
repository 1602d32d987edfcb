#pragma once
// Turns a read ".msf" document into a MaterialSurfacePackage: tag defaults,
// the lint, per-pass surface and runtime code, inferred requirements, and the
// stamp (format, build time, source hash).

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"
#include "surface_compiler/surface_document.h"
#include "surface_package/surface_package.h"

namespace kesto {

// The VS code of a pass that has none: the two bridge assignments.
inline constexpr std::string_view kDefaultVsSurfaceBridge =
    "surface.baseUV = input.uv0;\nsurface.normalWS = input.normalWS;";

// `diagnostics` receives the lint's findings, then the builder's warnings; the
// package carries a copy. A pass without PS code fails the build.
ToolResult<MaterialSurfacePackage> build_surface_package(std::string_view source, SurfaceDocument document,
                                                         std::vector<SurfacePackageDiagnostic>& diagnostics);

std::string rewrite_input_aliases(std::string_view code);
std::string build_vs_runtime_code(std::string_view vs_surface_code);
std::string build_ps_runtime_code(std::string_view ps_surface_code, std::string_view base_color_target,
                                  bool bloom_pass);
std::string_view ps_base_color_target(std::string_view pass_name, std::string_view shading_model);
SurfacePassRequires infer_pass_requires(std::string_view search_text);

// "fnv1a64:" and 16 hex digits, from this system's own basis.
std::string surface_source_hash(std::string_view source);

// RFC 3339 with milliseconds and a "+HH:MM" / "-HH:MM" offset, never "Z".
std::string format_compiled_at(const std::tm& local_time, long utc_offset_seconds, int milliseconds);
// The local time now, in that form.
std::string local_compiled_at_now();

// Every occurrence of `from`, left to right, without re-reading inserted text.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace kesto
