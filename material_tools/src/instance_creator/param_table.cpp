/*
 * Turns a template's exported parameters and the caller's overrides into Paramtable entries.
 * Sampler2Ds elements become per-name SamplerSettings, keeping the first definition, and each
 * parameter picks its settings up by internal Name. build_param_table then checks the chosen value
 * against the parameter's normalized type. Texture parameters merge template sampler settings with
 * override fields by walking the kTextFields table, which the reading, merging and default-filling
 * steps share. Border colours arrive as a packed integer, decimal text or four numbers, and leave
 * as one 32-bit integer.
 */
#include "instance_creator/param_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/core.h>

#include "common/parameter_type.h"
#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"
#include "json_text_files/text.h"

namespace kesto {
namespace {

// The low 32 bits of a non-negative JSON integer; nothing for any other value.
std::optional<std::uint32_t> low_32_bits(const jtf::Json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  // Example: 4294967551 (2^32 + 255) gives 255.
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

// One "r,g,b,a" part: an optional "+", then decimal digits up to 255.
std::optional<std::uint32_t> parse_color_byte(std::string_view part) {
  // Only one leading plus is dropped, so "+" alone and "++5" both fail.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    // The bound is checked after every digit, so the value never overflows: "0255" gives 255,
    // while "256" fails on its last digit.
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return value;
}

std::uint32_t unit_to_byte(double component, double scale) {
  // Example with scale 255: 0.5 becomes 127.5 and rounds to 128; negatives clamp to 0, and
  // anything past 255 clamps to 255.
  const double scaled = std::round(component * scale);  // halves away from zero
  return static_cast<std::uint32_t>(std::clamp(scaled, 0.0, 255.0));
}

// The six text fields, in the order an override is checked.
using TextField = std::string SamplerSettings::*;
using TextOverride = std::optional<std::string> SamplerOverride::*;
// Pairs each JSON key with its member in SamplerSettings and SamplerOverride, so reading, merging
// and writing loop over one table instead of naming six fields three times.
struct TextFieldRow {
  std::string_view key;
  TextField settings;
  TextOverride override_field;
};
constexpr std::array<TextFieldRow, 6> kTextFields = {{
    {"MinFilter", &SamplerSettings::MinFilter, &SamplerOverride::MinFilter},
    {"MagFilter", &SamplerSettings::MagFilter, &SamplerOverride::MagFilter},
    {"MipFilter", &SamplerSettings::MipFilter, &SamplerOverride::MipFilter},
    {"AddressU", &SamplerSettings::AddressU, &SamplerOverride::AddressU},
    {"AddressV", &SamplerSettings::AddressV, &SamplerOverride::AddressV},
    {"AddressW", &SamplerSettings::AddressW, &SamplerOverride::AddressW},
}};

// Only the nine sampler keys are read and any other member is ignored, which lets the source be
// the texture override object itself with its path key beside them. The first wrongly typed field
// ends the read with an error.
ToolResult<std::optional<SamplerOverride>> read_sampler_override(const jtf::Json& source) {
  SamplerOverride result;
  bool any = false;
  for (const auto& row : kTextFields) {
    const jtf::Json* value = jtf::json_member(&source, row.key);
    if (value == nullptr) continue;
    if (!value->is_string()) {
      return tool_error(ToolError::invalid_input(fmt::format("sampler override field {} must be a string", row.key)));
    }
    result.*row.override_field = value->get<std::string>();
    any = true;
  }
  // Any JSON number is accepted, whether integer or fractional.
  if (const jtf::Json* value = jtf::json_member(&source, "MipmapLODBias")) {
    if (!value->is_number()) {
      return tool_error(ToolError::invalid_input("sampler override field MipmapLODBias must be a number"));
    }
    result.MipmapLODBias = value->get<double>();
    any = true;
  }
  if (const jtf::Json* value = jtf::json_member(&source, "BorderColor")) {
    result.BorderColor = parse_border_color(*value);
    if (!result.BorderColor) {
      return tool_error(ToolError::invalid_input(
          "sampler override field BorderColor must be a packed integer, array, or color string"));
    }
    any = true;
  }
  if (const jtf::Json* value = jtf::json_member(&source, "OptionalAnisotropicFilter")) {
    // Goes through low_32_bits, so a negative value is rejected and a value past 32 bits keeps
    // only its low 32 bits.
    result.OptionalAnisotropicFilter = low_32_bits(*value);
    if (!result.OptionalAnisotropicFilter) {
      return tool_error(
          ToolError::invalid_input("sampler override field OptionalAnisotropicFilter must be an integer"));
    }
    any = true;
  }
  // Success with no override when none of the nine keys appeared; fill_texture_entry then writes
  // sampler keys only if the template had settings.
  if (!any) return std::optional<SamplerOverride>{};
  return std::optional<SamplerOverride>{std::move(result)};
}

// Each field: the override's when given, else the template's, else the default.
void add_sampler_keys(jtf::Json& entry, const std::optional<SamplerSettings>& settings,
                      const std::optional<SamplerOverride>& override_fields) {
  // Without template settings, the SamplerSettings defaults form the base: FILTER_LINEAR,
  // ADDR_REPEAT, and zero bias, colour and anisotropy.
  SamplerSettings merged = settings.value_or(SamplerSettings{});
  if (override_fields) {
    for (const auto& row : kTextFields) {
      if (const auto& given = (*override_fields).*row.override_field) merged.*row.settings = *given;
    }
    if (override_fields->MipmapLODBias) merged.MipmapLODBias = *override_fields->MipmapLODBias;
    if (override_fields->BorderColor) merged.BorderColor = *override_fields->BorderColor;
    if (override_fields->OptionalAnisotropicFilter) {
      merged.OptionalAnisotropicFilter = *override_fields->OptionalAnisotropicFilter;
    }
  }
  // All nine keys are always written, whether or not they were overridden.
  for (const auto& row : kTextFields) entry[std::string(row.key)] = merged.*row.settings;
  entry["MipmapLODBias"] = merged.MipmapLODBias;
  // Written as unsigned, so a colour with the top bit set appears as a non-negative integer.
  entry["BorderColor"] = static_cast<std::uint64_t>(merged.BorderColor);
  entry["OptionalAnisotropicFilter"] = static_cast<std::uint64_t>(merged.OptionalAnisotropicFilter);
}

ToolResult<void> fill_texture_entry(jtf::Json& entry, const ExportedParameter& parameter,
                                    const jtf::Json* override_value) {
  const std::string& export_name = parameter.export_name;
  // A template value that is not a string starts the path out empty.
  std::string path = parameter.value.is_string() ? parameter.value.get<std::string>() : std::string();
  std::optional<SamplerOverride> sampler_override;
  if (override_value != nullptr) {
    if (override_value->is_string()) {
      path = override_value->get<std::string>();
    } else if (override_value->is_object()) {
      // The first of these keys present wins, and a non-string one fails even if a later key holds
      // a string: {"value": "a.png", "path": "b.png"} gives "a.png".
      for (const std::string_view key : {"Value", "value", "path"}) {
        const jtf::Json* given = jtf::json_member(override_value, key);
        if (given == nullptr) continue;
        if (!given->is_string()) {
          return tool_error(
              ToolError::invalid_input(fmt::format("texture override for {} must use a string path", export_name)));
        }
        path = given->get<std::string>();
        break;
      }
      // Sampler fields may sit beside the path unless a nested sampler object holds them.
      const jtf::Json* nested = jtf::json_member(override_value, "Sampler");
      if (nested == nullptr) nested = jtf::json_member(override_value, "sampler");
      // A Sampler member that is not an object is ignored, and the fields are read from the
      // override object itself.
      const jtf::Json& source = nested != nullptr && nested->is_object() ? *nested : *override_value;
      auto read = read_sampler_override(source);
      if (!read) return tool_error(std::move(read).error());
      sampler_override = std::move(*read);
    } else {
      return tool_error(
          ToolError::invalid_input(fmt::format("texture override for {} must be a string or object", export_name)));
    }
  }
  entry["Value"] = std::move(path);
  // A texture with no template sampler and no sampler fields in its override gets only Name, Type
  // and Value. A string override on a texture with template settings still gets all nine sampler
  // keys.
  if (parameter.sampler_settings || sampler_override) add_sampler_keys(entry, parameter.sampler_settings, sampler_override);
  return {};
}

// The same checks apply to a template's own value when no override is given.
ToolResult<jtf::Json> vector_value(const jtf::Json& value, std::string_view export_name, std::size_t count) {
  if (!value.is_array()) {
    return tool_error(ToolError::invalid_input(
        fmt::format("parameter override for {} must be an array with {} numbers", export_name, count)));
  }
  if (value.size() != count) {
    return tool_error(ToolError::invalid_input(
        fmt::format("parameter override for {} must contain exactly {} numbers", export_name, count)));
  }
  // Type and length are already checked, so only a non-number element can fail here.
  auto numbers = parse_override_numbers(value, export_name);
  if (!numbers) return tool_error(std::move(numbers).error());
  return jtf::Json(*numbers);
}

}  // namespace

// Unlike an override, wrongly typed template fields do not fail. Text fields and MipmapLODBias of
// the wrong type keep their defaults, and an unreadable BorderColor or OptionalAnisotropicFilter
// becomes 0.
void default_sampler_settings_entry(const jtf::Json& element, std::optional<SamplerSettings>& slot) {
  if (slot) return;
  SamplerSettings settings;
  for (const auto& row : kTextFields) {
    const jtf::Json* value = jtf::json_member(&element, row.key);
    if (value != nullptr && value->is_string()) settings.*row.settings = value->get<std::string>();
  }
  if (const jtf::Json* value = jtf::json_member(&element, "MipmapLODBias"); value != nullptr && value->is_number()) {
    settings.MipmapLODBias = value->get<double>();
  }
  if (const jtf::Json* value = jtf::json_member(&element, "BorderColor")) {
    settings.BorderColor = parse_border_color(*value).value_or(0);
  }
  if (const jtf::Json* value = jtf::json_member(&element, "OptionalAnisotropicFilter")) {
    settings.OptionalAnisotropicFilter = low_32_bits(*value).value_or(0);
  }
  slot = std::move(settings);
}

TemplateSamplerMap collect_template_samplers(const jtf::Json& material_surface) {
  TemplateSamplerMap samplers;
  for (const auto& element : jtf::json_array_elements(jtf::json_member(&material_surface, "Sampler2Ds"))) {
    const std::string* name = jtf::json_string_member(&element, "Name");
    // Elements without a string Name cannot be looked up and are skipped.
    if (name == nullptr) continue;
    // A later element under a taken name leaves the first definition in place.
    if (samplers.contains(*name)) continue;
    std::optional<SamplerSettings> slot;
    // The slot starts empty, so the call always fills it before it is dereferenced and moved into
    // the map.
    default_sampler_settings_entry(element, slot);
    samplers.emplace(*name, std::move(*slot));
  }
  return samplers;
}

std::optional<ExportedParameter> exported_parameter_from_entry(const jtf::Json& entry,
                                                                const TemplateSamplerMap& samplers) {
  // Name and Type must both be strings or the entry yields nothing; ExportName falls back to Name.
  const std::string* name = jtf::json_string_member(&entry, "Name");
  if (name == nullptr) return std::nullopt;
  ExportedParameter parameter;
  parameter.name = *name;
  const std::string* export_name = jtf::json_string_member(&entry, "ExportName");
  parameter.export_name = export_name != nullptr ? *export_name : parameter.name;
  const std::string* type = jtf::json_string_member(&entry, "Type");
  if (type == nullptr) return std::nullopt;
  parameter.type = *type;
  if (const jtf::Json* value = jtf::json_member(&entry, "Value")) parameter.value = *value;
  // The sampler lookup uses the internal Name, not the export name.
  if (const auto it = samplers.find(parameter.name); it != samplers.end()) parameter.sampler_settings = it->second;
  return parameter;
}

ToolResult<std::vector<jtf::Json>> build_param_table(const std::vector<ExportedParameter>& parameters,
                                                     const OverrideMap& overrides, AppliedOverrides& applied,
                                                     std::vector<ToolMessage>& warnings) {
  std::vector<jtf::Json> entries;
  for (const auto& parameter : parameters) {
    // The export name is tried before the internal name. If both are keys, the export-name value
    // is used and the internal-name key stays unapplied, so it later draws an unknown-override
    // warning.
    auto match = overrides.find(parameter.export_name);
    if (match == overrides.end()) match = overrides.find(parameter.name);
    const jtf::Json* override_value = nullptr;
    // A key counts as applied even when its parameter is then skipped or rejected.
    if (match != overrides.end()) {
      applied.insert(match->first);
      override_value = &match->second;
    }
    jtf::Json entry = jtf::Json::object();
    entry["Name"] = parameter.export_name;
    entry["Type"] = parameter.type;
    // Entries keep the type text as written; only the dispatch below uses the normalized form.
    const std::string type = normalize_parameter_type(parameter.type);
    // An override replaces the template value whole; vector components are not merged.
    const jtf::Json& value = override_value != nullptr ? *override_value : parameter.value;
    const std::string& export_name = parameter.export_name;
    if (type == "float") {
      if (!value.is_number()) {
        return tool_error(
            ToolError::invalid_input(fmt::format("parameter override for {} must be a number", export_name)));
      }
      // Any JSON number passes, so an override of 2 is stored as the double 2.0.
      entry["Value"] = value.get<double>();
    } else if (type == "float2" || type == "float3" || type == "float4") {
      // The component count comes from the last character: "float3" gives '3' - '0' = 3.
      const std::size_t count = static_cast<std::size_t>(type.back() - '0');
      auto numbers = vector_value(value, export_name, count);
      if (!numbers) return tool_error(std::move(numbers).error());
      entry["Value"] = std::move(*numbers);
    } else if (type == "tex2d") {
      // Gets the override pointer rather than the chosen value, because the texture path needs the
      // template value and the override side by side.
      if (auto filled = fill_texture_entry(entry, parameter, override_value); !filled) {
        return tool_error(std::move(filled).error());
      }
    } else {
      // An unsupported type draws a warning rather than an error, so the table build goes on with
      // the next parameter.
      warnings.push_back({"instance.unsupported_parameter_type",
                          fmt::format("Template parameter {} uses unsupported type {} and was skipped.", export_name,
                                      type)});
      continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> split_border_color_parts(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // Empty parts are dropped after trimming, so "1,,2,3,4" yields four parts and "255,0,0," only
    // three.
    const std::string_view part =
        jtf::trim_unicode_whitespace(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (!part.empty()) parts.emplace_back(part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

std::optional<std::vector<double>> json_numbers_to_floats(const jtf::Json& array) {
  if (!array.is_array()) return std::nullopt;
  std::vector<double> numbers;
  numbers.reserve(array.size());
  // An empty array gives an empty vector rather than nothing.
  for (const auto& element : array) {
    if (!element.is_number()) return std::nullopt;
    numbers.push_back(element.get<double>());
  }
  return numbers;
}

std::optional<std::uint32_t> parse_border_color(const jtf::Json& value) {
  // Numbers other than non-negative integers give nothing through low_32_bits.
  if (value.is_number()) return low_32_bits(value);
  if (value.is_string()) {
    const auto parts = split_border_color_parts(value.get_ref<const std::string&>());
    if (parts.size() != 4) return std::nullopt;
    std::uint32_t packed = 0;
    for (const auto& part : parts) {
      const auto byte = parse_color_byte(part);
      if (!byte) return std::nullopt;
      // Each part shifts into the low byte, so the first ends up on top: "1,2,3,4" gives
      // 0x01020304, which is 16909060.
      packed = (packed << 8) | *byte;
    }
    return packed;
  }
  if (value.is_array()) {
    const auto numbers = json_numbers_to_floats(value);
    if (!numbers || numbers->size() != 4) return std::nullopt;
    // Colours above 1.0 are taken as bytes already, the others as unit fractions.
    const bool bytes = std::any_of(numbers->begin(), numbers->end(), [](double n) { return n > 1.0; });
    // Example [2, 0.5, 0, 1]: the 2 forces scale 1, so 0.5 rounds to 1 rather than to 128.
    const double scale = bytes ? 1.0 : 255.0;
    const auto c = [&](std::size_t i) { return unit_to_byte((*numbers)[i], scale); };
    // The fourth number takes the top byte, then the first three follow in order: [1, 0.5, 0, 1]
    // packs to 0xFFFF8000.
    return (c(3) << 24) | (c(0) << 16) | (c(1) << 8) | c(2);
  }
  return std::nullopt;
}

ToolResult<std::vector<double>> parse_override_numbers(const jtf::Json& elements, std::string_view export_name) {
  // Turns a failed conversion into an invalid_input error that names the parameter.
  auto numbers = json_numbers_to_floats(elements);
  if (!numbers) {
    return tool_error(
        ToolError::invalid_input(fmt::format("parameter override for {} must contain only numbers", export_name)));
  }
  return std::move(*numbers);
}

}  // namespace kesto
