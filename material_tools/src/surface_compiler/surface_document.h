#pragma once
// One ".msf" source read into its parts: the Shader name, the blocks and one
// record per SurfacePass. Structural faults end the reading; every other check
// belongs to the lint.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"
#include "surface_compiler/msf_block_parsers.h"
#include "surface_package/surface_package.h"

namespace kesto {

struct SurfacePassSource {
  std::string name;  // may be empty; names may repeat
  std::optional<SurfacePassRequires> requires_;
  std::optional<std::string> vs_code;  // trimmed, comments kept, not dedented
  std::optional<std::string> ps_code;
};

struct SurfaceDocument {
  std::string shader_name;
  MsfTextMap tags;
  std::vector<SurfaceParameterSpec> properties;
  MsfValueMap render_state;
  std::vector<SurfaceGroupInfo> groups;
  std::vector<SurfaceCustomFunction> custom_funcs;
  std::vector<SurfacePassSource> passes;
};

ToolResult<SurfaceDocument> read_surface_document(std::string_view source);

// A Requires value: optional surrounding brackets, comma-separated items,
// each trimmed and unquoted; empty items skipped.
std::vector<std::string> split_unquoted_items(std::string_view value);

}  // namespace kesto
