#pragma once
// material_load_surface_package: reads a compiled ".msfc" package from a file
// or inline text, restores canonical parameter types, splits its diagnostics
// and maps it into the bridge view that the engine side consumes.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "surface_package/surface_package.h"
#include "tool_args/tool_args.h"

namespace kesto {

inline constexpr std::string_view kLoadSurfacePackageSchema = "qv.material.load_surface_package.result/v1alpha1";

struct BridgeParameter {
  std::string name;
  std::string ui_label;
  std::string type;  // canonical form
  jtf::Json default_value;
  bool instance_visible = true;
  std::optional<std::array<double, 2>> range;  // written as null when absent
  std::string group;                           // "Default" when no group lists the parameter
  std::optional<std::string> comment;          // written as null when absent
};

struct BridgePass {
  std::string render_pass;
  std::vector<std::string> requires_vs;
  std::vector<std::string> requires_ps;
  std::string vs_surface_code;
  std::string ps_surface_code;
  std::string vs_runtime_code;
  std::string ps_runtime_code;
};

struct SurfaceBridge {
  std::string template_name;
  std::string shading_model;
  std::string material_effect_type;
  std::vector<std::string> material_usage;
  std::vector<std::string> supported_render_pass;
  std::int64_t render_queue = 0;
  std::int64_t sort_key = 0;
  bool support_bloom = false;
  std::map<std::string, jtf::Json> render_state;
  std::vector<BridgeParameter> parameters;  // instance-visible specs only, in table order
  std::vector<BridgePass> passes;           // in byte order of the pass names
};

struct LoadSurfacePackageResult {
  std::string schema{kLoadSurfacePackageSchema};
  bool ok = true;
  std::string package_path;  // the trimmed path, else "<inline:label>"
  MaterialSurfacePackage package;
  SurfaceBridge bridge;
  std::vector<ToolMessage> warnings;
  std::vector<ToolMessage> errors;
};

// Parameter name to the name of the last group (in group order) that lists it.
using BridgeGroupLookup = std::map<std::string, std::string>;
BridgeGroupLookup bridge_group_lookup(const std::vector<SurfaceGroupInfo>& groups);

BridgeParameter bridge_parameter_from_spec(const SurfaceParameterSpec& spec, const BridgeGroupLookup& groups);
std::vector<BridgePass> bridge_passes_from_package(const std::map<std::string, SurfacePassPackage>& passes);
// The bridge of a package whose parameter types are already canonical.
SurfaceBridge surface_bridge_from_package(const MaterialSurfacePackage& package);

ToolResult<LoadSurfacePackageResult> run_load_surface_package(const LoadSurfacePackageArgs& args);

// Moves the result's texts and values into the JSON value.
jtf::Result<jtf::Json, std::string> serialize_load_surface_package_result(LoadSurfacePackageResult&& result);

}  // namespace kesto

// Field tables (declared order) of the bridge and the result.
JTF_DECLARE_RECORD(kesto, BridgeParameter);
JTF_DECLARE_RECORD(kesto, BridgePass);
JTF_DECLARE_RECORD(kesto, SurfaceBridge);
JTF_DECLARE_RECORD(kesto, LoadSurfacePackageResult);
