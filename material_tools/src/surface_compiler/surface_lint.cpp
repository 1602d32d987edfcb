/*
 * Lints a read SurfaceDocument by appending coded diagnostics with severity "error", "warning" or
 * "info"; nothing is returned and the document is not changed. Tags are checked against the shared
 * engine vocabulary first, then properties, then passes, then shader code through
 * lint_surface_code, and last the texture sampler budget. Every check runs whatever earlier checks
 * found, so one source can yield many diagnostics.
 */
#include "surface_compiler/surface_lint.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/inline_text.h"
#include "engine_contract/engine_contract.h"
#include "json_text_files/text.h"
#include "surface_compiler/surface_code_checks.h"
#include "surface_compiler/texture_budget.h"

namespace kesto {

namespace {

// The tables keep their texts inline (see common/inline_text.h).
using Name = InlineText<32>;

// Compared with the trimmed, lowercased tag value, so " On " and "TRUE" both pass.
constexpr Name kBooleanLike[] = {"1", "0", "true", "false", "yes", "no", "on", "off"};
// These tags only raise warnings when present.
constexpr Name kLegacyTags[] = {"CompileSpecialEffects", "AllowRuntimeSpecialEffectSwitch"};
// Compared exactly, case included, with each property's stored type.
constexpr Name kSupportedTypes[] = {"float", "float2", "float3", "float4", "tex2d", "Cube"};
// Exact matches: a pass named "forward" is unsupported and does not count as Forward.
constexpr Name kSupportedPasses[] = {"Forward", "Bloom", "Mask"};
// Each entry includes the opening parenthesis, so "SAMPLE_TEX2D (" with a space is not found. A
// call inside a comment is found, because stage code keeps its comments.
constexpr Name kLegacyMacros[] = {"SAMPLE_TEX2D(", "SAMPLE_TEXCUBE(", "SAMPLE_TEXLOD("};

// Serves both the inline tables and the contract's string vectors; each element is compared with
// the string_view.
template <class List>
bool contains(const List& list, std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// The two trailing optional fields are left unset.
void add(std::vector<SurfacePackageDiagnostic>& diagnostics, std::string_view severity, std::string_view code,
         std::string message) {
  diagnostics.push_back({std::string(severity), std::string(code), std::move(message), std::nullopt, std::nullopt});
}

// Example: {"a", "b"} gives "a, b"; an empty list gives "none", so the budget message never shows
// a blank.
std::string join_or_none(const std::vector<std::string>& names) {
  return names.empty() ? std::string("none") : fmt::format("{}", fmt::join(names, ", "));
}

// Returns a pointer into tags, or null when the key is absent.
const std::string* find_tag(const MsfTextMap& tags, std::string_view key) {
  const auto found = tags.find(std::string(key));
  return found == tags.end() ? nullptr : &found->second;
}

}  // namespace

// The value is returned untrimmed; the view stays valid only while tags does.
std::string_view tag_shading_model(const MsfTextMap& tags) {
  if (const std::string* value = find_tag(tags, "ShadingModel")) return *value;
  return "Phong";
}

// MaterialEffect wins when both spellings are present.
std::string_view tag_material_effect(const MsfTextMap& tags) {
  if (const std::string* value = find_tag(tags, "MaterialEffect")) return *value;
  if (const std::string* value = find_tag(tags, "MaterialEffectType")) return *value;
  return "Default";
}

// Example: "A, B" splits into two items and yields single_value_expected with no membership check.
// " A " is trimmed and then compared exactly with allowed. An absent tag adds nothing.
void check_single_value_tag(const MsfTextMap& tags, std::string_view tag_name, const std::vector<std::string>& allowed,
                            std::vector<SurfacePackageDiagnostic>& diagnostics) {
  const std::string* value = find_tag(tags, tag_name);
  if (value == nullptr) return;
  if (split_trimmed_list(*value).size() > 1) {
    add(diagnostics, "error", "surface.tag.single_value_expected",
        fmt::format("Tag '{}' accepts exactly one predefined value, but got '{}'.", tag_name, *value));
    return;
  }
  const std::string_view trimmed = jtf::trim_unicode_whitespace(*value);
  if (!contains(allowed, trimmed)) {
    add(diagnostics, "error", "surface.tag.invalid_value",
        fmt::format("Tag '{}' uses unsupported value '{}'. Allowed values: {}.", tag_name, trimmed,
                    fmt::join(allowed, ", ")));
  }
}

// Each item is checked on its own, so two unknown items add two diagnostics, each naming its item.
void check_multi_value_tag(const MsfTextMap& tags, std::string_view tag_name, const std::vector<std::string>& allowed,
                           std::vector<SurfacePackageDiagnostic>& diagnostics) {
  const std::string* value = find_tag(tags, tag_name);
  if (value == nullptr) return;
  for (const std::string& item : split_trimmed_list(*value)) {
    if (contains(allowed, item)) continue;
    add(diagnostics, "error", "surface.tag.invalid_value",
        fmt::format("Tag '{}' uses unsupported value '{}'. Allowed values: {}.", tag_name, item,
                    fmt::join(allowed, ", ")));
  }
}

void lint_surface_document(const SurfaceDocument& document, std::vector<SurfacePackageDiagnostic>& diagnostics) {
  const EngineMetadataResult& contract = shared_engine_metadata();
  const EngineTagVocabulary& vocabulary = contract.tags;
  const MsfTextMap& tags = document.tags;

  // Unknown keys only warn, and their values are not checked further.
  for (const auto& [key, value] : tags) {
    if (contains(vocabulary.known_tags, key)) continue;
    add(diagnostics, "warning", "surface.tag.unknown",
        fmt::format("Unknown tag '{}' will be ignored by the v1 bridge package.", key));
  }
  check_single_value_tag(tags, "ShadingModel", vocabulary.shading_models, diagnostics);
  check_single_value_tag(tags, "MaterialEffect", vocabulary.material_effects, diagnostics);
  // Both spellings are validated against the same vocabulary, so each can raise its own error.
  check_single_value_tag(tags, "MaterialEffectType", vocabulary.material_effects, diagnostics);
  check_multi_value_tag(tags, "MaterialUsage", vocabulary.material_usages, diagnostics);
  check_multi_value_tag(tags, "SupportedRenderPass", vocabulary.supported_render_passes, diagnostics);

  if (const std::string* bloom = find_tag(tags, "SupportBloom")) {
    if (!contains(kBooleanLike, jtf::ascii_lower(jtf::trim_unicode_whitespace(*bloom)))) {
      add(diagnostics, "error", "surface.tag.invalid_boolean",
          fmt::format("Tag '{}' expects a boolean-like value, but got '{}'.", "SupportBloom", *bloom));
    }
  }
  // Only a warning; tag_material_effect still picks MaterialEffect.
  if (find_tag(tags, "MaterialEffect") != nullptr && find_tag(tags, "MaterialEffectType") != nullptr) {
    add(diagnostics, "warning", "surface.tag.material_effect_alias_conflict",
        "Use either MaterialEffect or MaterialEffectType in Tags, not both; MaterialEffect is the preferred v1 "
        "spelling.");
  }
  for (const std::string_view legacy : kLegacyTags) {
    if (find_tag(tags, legacy) == nullptr) continue;
    add(diagnostics, "warning", "surface.tag.legacy_special_effect_control",
        fmt::format("Tag '{}' is legacy .mtp behavior and is ignored by .msf/.msfc v1; remove it from Tags.", legacy));
  }

  // The first property with a name passes, and each later repeat is reported. Repeats still go
  // through all the other property checks.
  std::set<std::string, std::less<>> property_names;
  for (const SurfaceParameterSpec& property : document.properties) {
    if (!property_names.insert(property.name).second) {
      add(diagnostics, "error", "surface.property.duplicate_name",
          fmt::format("Duplicate property '{}' is not allowed in .msf.", property.name));
    }
    if (jtf::is_blank(property.ui_label)) {
      add(diagnostics, "warning", "surface.property.empty_ui_label",
          fmt::format("Property '{}' has an empty UI label; the bridge will fall back to the parameter name.",
                      property.name));
    }
    if (!contains(kSupportedTypes, property.type)) {
      add(diagnostics, "error", "surface.property.unsupported_type",
          fmt::format("Property '{}' uses unsupported type '{}'; v1 supports float, float2, float3, float4, tex2d, "
                      "and Cube authoring types, plus aliases Float, Range, Color, Vector, and 2D.",
                      property.name, property.type));
    }
    // Prefixes are case-sensitive. A system name that is still visible warns, a plain name that is
    // hidden is info, and the other two combinations add nothing.
    const bool system_name = property.name.starts_with("GLOBAL_") || property.name.starts_with("SYS_");
    if (system_name && property.instance_visible) {
      add(diagnostics, "warning", "surface.property.global_parameter_visible",
          fmt::format("Property '{}' looks like a system/global slot but is still exposed to instance-facing tools.",
                      property.name));
    } else if (!system_name && !property.instance_visible) {
      add(diagnostics, "info", "surface.property.hidden_authoring_only",
          fmt::format("Property '{}' is hidden from instance-facing tools via [HideInInspector]/[Hidden]; this is an "
                      "authoring-level interface decision, not a runtime GLOBAL_/SYS_ slot.",
                      property.name));
    }
  }

  // Empty names count like any other: two unnamed passes give one duplicate error plus an
  // unsupported-name error for each.
  std::set<std::string, std::less<>> pass_names;
  bool has_forward = false;
  for (const SurfacePassSource& pass : document.passes) {
    if (!pass_names.insert(pass.name).second) {
      add(diagnostics, "error", "surface.pass.duplicate_name",
          fmt::format("Duplicate SurfacePass '{}' is not allowed in .msf.", pass.name));
    }
    if (!contains(kSupportedPasses, pass.name)) {
      add(diagnostics, "error", "surface.pass.unsupported_name",
          fmt::format("SurfacePass '{}' is unsupported in v1; only Forward, Bloom, Mask are allowed.", pass.name));
    }
    // Any Forward pass sets this, repeats included; the missing-Forward error is added at most
    // once, after the loop.
    if (pass.name == "Forward") has_forward = true;
    // Label-and-pointer pairs let VS and PS share one loop without copying the code.
    const std::pair<std::string_view, const std::optional<std::string>*> stages[] = {{"VS", &pass.vs_code},
                                                                                     {"PS", &pass.ps_code}};
    for (const auto& [label, code] : stages) {
      if (!*code) continue;
      // A named reference, not the binding itself: lambdas may capture
      // structured bindings only from C++20 on, which clang 14 lacks.
      const std::string& text = **code;
      // any_of stops at the first macro found, so each stage adds at most one legacy diagnostic.
      const bool legacy = std::any_of(std::begin(kLegacyMacros), std::end(kLegacyMacros),
                                      [&text](std::string_view macro) { return text.find(macro) != text.npos; });
      if (!legacy) continue;
      add(diagnostics, "error", "surface.pass.legacy_sampling_macro",
          fmt::format("SurfacePass '{}' {} code uses legacy SAMPLE_TEX* sampling macros; v1 authoring must use "
                      "native HLSL-style tex2D/texCUBE calls.",
                      pass.name, label));
    }
  }
  if (!has_forward) {
    add(diagnostics, "error", "surface.pass.missing_forward", "A v1 .msf must contain SurfacePass 'Forward'.");
  }

  lint_surface_code(document, diagnostics);

  // The budget uses the Tag values with their defaults applied. Only the over-limit case is
  // reported, with every count spelled out.
  const TextureBudget budget =
      compute_texture_budget(document.properties, tag_shading_model(tags), tag_material_effect(tags));
  if (!budget.within_limit) {
    add(diagnostics, "error", "surface.sampler_budget.dx9_overflow",
        fmt::format("Declared {} user texture sampler(s). Engine-injected PS samplers for the current Tags add {} more "
                    "({}), and compiled special-effect variants can add up to {} extra sampler(s) ({}). Worst-case "
                    "total = {}, exceeding the DX9 PS sampler limit of {}.",
                    budget.declared_texture_count, budget.engine_injected_ps_sampler_count,
                    join_or_none(budget.engine_injected_ps_samplers), budget.worst_case_special_effect_extra_samplers,
                    join_or_none(budget.worst_case_special_effect_variants), budget.worst_case_total_ps_samplers,
                    budget.ps_sampler_limit));
  }
}

}  // namespace kesto
