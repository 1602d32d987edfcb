#pragma once
// Recipe validation against the one builder profile there is,
// "seed_parameter_remap/v1alpha1": a new template is made by rewriting the
// parameter slots of a seed template, never by rebuilding its graph or shader.
// Problems become coded entries of a report; only an unreadable recipe or seed
// ends in a ToolError.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "json_text_files/json.h"
#include "json_text_files/record_decl.h"
#include "tool_args/tool_args.h"

namespace kesto {

inline constexpr std::string_view kSeedRemapProfile = "seed_parameter_remap/v1alpha1";

struct BuilderCapability {
  std::string builder_profile;
  bool supported = false;
  std::string reason;
  std::vector<std::string> unsupported_features;
};

struct ValidationReport {
  jtf::Json normalized_recipe;  // the recipe with its template paths resolved
  BuilderCapability capability;
  std::vector<ToolMessage> warnings;
  std::vector<ToolMessage> errors;
};

struct ValidateRecipeResult {
  std::string schema = "qv.material.validate_recipe.result/v1alpha1";
  bool ok = false;
  jtf::Json normalized_recipe;
  BuilderCapability capability;
  std::vector<ToolMessage> warnings;
  std::vector<ToolMessage> errors;
};

// The handler of material_validate_recipe.
ToolResult<ValidateRecipeResult> run_validate_recipe(const ValidateRecipeArgs& args);

// The report carries the recipe normalised: the value given becomes that. When
// the seed stage reads the seed and `seed_document` is given, the parsed seed
// is handed over there, so that a build reads the file once.
ToolResult<ValidationReport> validate_recipe(jtf::Json recipe, const std::optional<std::string>& workspace_root,
                                             std::optional<jtf::Json>* seed_document = nullptr);

// The verdict for a recipe that needs nothing beyond the profile.
BuilderCapability seed_remap_capability();

// One text per seed slot: its "Name" (or "Type") when the slot is an object
// holding a string there, else the empty text.
std::vector<std::string> collect_parameter_names(const jtf::Json& slots);
std::vector<std::string> collect_parameter_types(const jtf::Json& slots);

// float, float2, float3, float4 and tex2d after normalisation; Cube is not.
bool is_supported_recipe_parameter_type(std::string_view type_text);

// `path` joined onto `root` unless it is absolute; nothing else is normalised.
std::string resolve_recipe_path(std::string_view root, std::string_view path);

// Moves the normalised recipe into the JSON value.
jtf::Result<jtf::Json, std::string> serialize_validate_recipe_result(ValidateRecipeResult&& result);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, BuilderCapability);
JTF_DECLARE_RECORD(kesto, ValidateRecipeResult);
