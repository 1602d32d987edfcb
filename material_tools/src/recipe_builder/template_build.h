#pragma once
// The material_build_template handler: validates the recipe, then writes a new
// ".mtp" made from the seed template (fixed keys replaced, slots remapped,
// groups rebuilt) and, when asked, its default ".mil" instance.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/record_decl.h"
#include "recipe_builder/recipe_validation.h"
#include "tool_args/tool_args.h"

namespace kesto {

struct BuildTemplateResult {
  std::string schema = "qv.material.build_template.result/v1alpha1";
  bool ok = false;
  std::optional<std::string> template_path;
  std::optional<std::string> instance_path;
  std::optional<std::string> review_report_path;  // never written by this builder
  BuilderCapability capability;
  std::optional<jtf::Json> generated_template;  // the document exactly as written
  std::vector<ToolMessage> warnings;
  std::vector<ToolMessage> errors;
};

ToolResult<BuildTemplateResult> run_build_template(const BuildTemplateArgs& args);

// Replaces the entry under `key` with {"Name": key, "Type": "int", "Value": value}.
void set_global_setting(jtf::Json& global_settings, std::string_view key, std::int64_t value);

// Takes the result over: the generated template moves into the JSON value.
jtf::Result<jtf::Json, std::string> serialize_build_template_result(BuildTemplateResult&& result);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, BuildTemplateResult);
