#pragma once
// material_normalize_surface: compiles a ".msf" source (file or inline text)
// into a MaterialSurfacePackage, writes it as a ".msfc" file when asked and
// when no diagnostic is an error, and reports the pixel-stage sampler budget.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "surface_compiler/texture_budget.h"
#include "surface_package/surface_package.h"
#include "tool_args/tool_args.h"

namespace kesto {

inline constexpr std::string_view kNormalizeSurfaceSchema = "qv.material.normalize_surface.result/v1alpha1";

struct NormalizeSurfaceResult {
  std::string schema;
  bool ok = false;
  std::string source_path;
  std::optional<std::string> package_path;
  MaterialSurfacePackage package;  // canonical parameter types
  TextureBudget texture_budget;
  std::vector<ToolMessage> warnings;
  std::vector<ToolMessage> errors;
};

ToolResult<NormalizeSurfaceResult> run_normalize_surface(const NormalizeSurfaceArgs& args);

// Moves the result's texts and values into the JSON value.
jtf::Result<jtf::Json, std::string> serialize_normalize_surface_result(NormalizeSurfaceResult&& result);

// The type text a ".msfc" file shows for a parameter ("2D", "Range", "Color", ...).
std::string display_parameter_type(const SurfaceParameterSpec& spec);

// Writes the ".msfc" file: missing parent folders, display parameter types, the
// file form exactly as the writer gives it (no final line feed).
ToolResult<void> write_surface_package_file(const MaterialSurfacePackage& package, const std::string& package_path);

// The trimmed output path with a final ".msfc.json" turned into ".msfc"; none
// when absent or blank.
std::optional<std::string> surface_package_path(const std::optional<std::string>& output_path);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, NormalizeSurfaceResult);
