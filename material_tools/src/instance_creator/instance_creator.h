#pragma once
// A ".mil" instance with one sub-material built from a template's exported
// parameters, the caller's overrides and the template's sampler settings: what
// material_create_instance makes, and the recipe builder for a recipe's
// default instance.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "instance_creator/param_table.h"
#include "json_text_files/json.h"
#include "json_text_files/result.h"
#include "json_text_files/record_decl.h"

namespace kesto {

struct CreateInstanceResult {
  std::string schema = "qv.material.create_instance.result/v1alpha1";
  bool ok = true;
  std::string template_path;  // trimmed
  std::string instance_path;  // trimmed
  std::string sub_material_name;
  bool overwrite_requested = false;
  std::optional<bool> support_bloom;
  std::uint64_t parameter_count = 0;
  std::vector<std::string> overridden_parameters;  // byte order, each once
  jtf::Json instance;                              // the document exactly as written
  std::vector<ToolMessage> warnings;
  std::vector<ToolMessage> errors;
};

// Every check runs before anything touches the disk; on error nothing is
// written (folders created for a write that then fails may stay). The paths
// and the name are trimmed here.
ToolResult<CreateInstanceResult> create_instance(std::string_view template_path, std::string_view instance_path,
                                                 std::string_view sub_material_name, const OverrideMap& overrides,
                                                 bool overwrite);

// Moves the result's instance document into the JSON value.
jtf::Result<jtf::Json, std::string> serialize_create_instance_result(CreateInstanceResult&& result);

// The steps of create_instance that stand on their own.

// Creates the parent folders and writes the pretty document without a final line feed.
ToolResult<void> write_instance_file(const std::string& instance_path, const jtf::Json& document);

// The trimmed argument, else the instance file's stem, else (no last component)
// the template file's stem, else "default".
std::string resolve_sub_material_name(std::string_view sub_material_name, std::string_view instance_path,
                                      std::string_view template_path);

// The value found under Shader wins, then Globalsetting.<key>.Value when it is
// a signed 64-bit JSON integer; nothing otherwise (the caller applies 1000 / 100).
std::optional<std::int64_t> resolve_render_queue(std::optional<std::int64_t> shader_value, const jtf::Json& root);
std::optional<std::int64_t> resolve_sort_key(std::optional<std::int64_t> shader_value, const jtf::Json& root);

// Globalsetting.EnableBloom.Value when it is a JSON boolean.
std::optional<bool> lookup_enable_bloom(const jtf::Json& root);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, CreateInstanceResult);
