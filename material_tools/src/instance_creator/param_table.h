#pragma once
// The Paramtable of a ".mil" instance: exported template parameters, overrides
// checked against each parameter's type, texture sampler settings merged from
// the template and the override, and packed border colours. Pure computation.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "json_text_files/json.h"

namespace kesto {

struct SamplerSettings {
  std::string MinFilter = "FILTER_LINEAR";
  std::string MagFilter = "FILTER_LINEAR";
  std::string MipFilter = "FILTER_LINEAR";
  std::string AddressU = "ADDR_REPEAT";
  std::string AddressV = "ADDR_REPEAT";
  std::string AddressW = "ADDR_REPEAT";
  double MipmapLODBias = 0.0;
  std::uint32_t BorderColor = 0;
  std::uint32_t OptionalAnisotropicFilter = 0;

  bool operator==(const SamplerSettings&) const = default;
};

// Only the fields an override gave; it exists only when at least one was given.
struct SamplerOverride {
  std::optional<std::string> MinFilter;
  std::optional<std::string> MagFilter;
  std::optional<std::string> MipFilter;
  std::optional<std::string> AddressU;
  std::optional<std::string> AddressV;
  std::optional<std::string> AddressW;
  std::optional<double> MipmapLODBias;
  std::optional<std::uint32_t> BorderColor;
  std::optional<std::uint32_t> OptionalAnisotropicFilter;
};

// Sampler name -> settings of its first definition.
using TemplateSamplerMap = std::map<std::string, SamplerSettings>;

struct ExportedParameter {
  std::string name;
  std::string export_name;
  std::string type;  // as written in the template
  jtf::Json value;   // null when the template gives none
  std::optional<SamplerSettings> sampler_settings;
};

using OverrideMap = std::map<std::string, jtf::Json>;
using AppliedOverrides = std::set<std::string>;

TemplateSamplerMap collect_template_samplers(const jtf::Json& material_surface);

// Fills an empty slot from one Sampler2Ds element; a taken slot stays as it is.
void default_sampler_settings_entry(const jtf::Json& element, std::optional<SamplerSettings>& slot);

std::optional<ExportedParameter> exported_parameter_from_entry(const jtf::Json& entry,
                                                                const TemplateSamplerMap& samplers);

// Entries in record order; parameters of unsupported type are skipped with a
// warning. The first unusable value or override ends the table.
ToolResult<std::vector<jtf::Json>> build_param_table(const std::vector<ExportedParameter>& parameters,
                                                     const OverrideMap& overrides, AppliedOverrides& applied,
                                                     std::vector<ToolMessage>& warnings);

// A non-negative integer (low 32 bits), "r,g,b,a" decimal text (first part in
// the top byte) or four numbers (fourth in the top byte); nothing otherwise.
std::optional<std::uint32_t> parse_border_color(const jtf::Json& value);
std::vector<std::string> split_border_color_parts(std::string_view text);
std::optional<std::vector<double>> json_numbers_to_floats(const jtf::Json& array);

ToolResult<std::vector<double>> parse_override_numbers(const jtf::Json& elements, std::string_view export_name);

}  // namespace kesto
