#pragma once
// The engine compatibility contract: the tag vocabulary, the `input.` and
// `surface.` fields, the builtin symbols the engine's runtime injects, the
// special-effect variants and the pixel-shader sampler budget. It is fixed
// data, built once per process on first use and read-only afterwards.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "json_text_files/record_decl.h"

namespace kesto {

inline constexpr std::string_view kEngineCompatSchema = "qv.material.engine_compat/v1alpha1";

struct EngineTagVocabulary {
  std::vector<std::string> known_tags;
  std::vector<std::string> legacy_ignored_tags;
  std::vector<std::string> shading_models;
  // Allowed values of "MaterialEffect" and of its alias "MaterialEffectType".
  std::vector<std::string> material_effects;
  std::vector<std::string> material_usages;
  std::vector<std::string> supported_render_passes;
};

// A member readable after `input.` or writable after `surface.`.
struct EngineField {
  std::string name;
  std::string description;
  std::vector<std::string> stages;  // "VS" and/or "PS"
};

struct BuiltinSymbol {
  std::string name;
  std::string kind;  // "system" or "global"
  std::string value_type;
  std::vector<std::string> stages;
  std::string description;
  // Empty lists mean the shading model / material effect does not matter.
  std::vector<std::string> shading_models;
  std::vector<std::string> material_effects;
  std::vector<std::string> special_effects;
  bool variant_scoped = false;
  bool counts_as_sampler = false;
};

struct SpecialEffectInfo {
  std::string name;
  std::string description;
  std::uint64_t extra_texture_samplers = 0;
  std::vector<std::string> symbols;
};

struct SamplerBudget {
  std::uint64_t ps_sampler_limit = 0;
  std::uint64_t worst_case_special_effect_extra_samplers = 0;
  std::string strategy;
};

// Of the common result frame only `schema` is carried: no `ok`, `warnings` or `errors`.
struct EngineMetadataResult {
  std::string schema;
  EngineTagVocabulary tags;
  std::vector<EngineField> input_fields;
  std::vector<EngineField> surface_fields;
  std::vector<BuiltinSymbol> builtins;
  std::vector<SpecialEffectInfo> special_effects;
  SamplerBudget sampler_budget;
};

// A fresh record with every row of the contract; only the shared cell calls it
// in production code.
EngineMetadataResult build_engine_metadata();

// The one record of the process, built on the first call (thread-safe) and never
// changed or freed afterwards.
const EngineMetadataResult& shared_engine_metadata();

// Names of the non-variant builtins that occupy a pixel-shader sampler for this
// shading model and material effect, ascending by bytes, without duplicates.
// Comparisons are exact (case-sensitive, nothing trimmed).
std::vector<std::string> engine_injected_ps_samplers(std::string_view shading_model,
                                                     std::string_view material_effect);

// Names of the special effects whose extra sampler cost equals `extra_samplers`,
// in table order; the views point into the shared record and stay valid for the
// rest of the process.
std::vector<std::string_view> worst_case_special_effects(std::uint64_t extra_samplers);

// The tool result of `material_engine_metadata`; it cannot fail, the error side
// only keeps the dispatcher's conversion signature uniform.
jtf::Result<jtf::Json, std::string> serialize_engine_metadata_result(
    const EngineMetadataResult& result);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, EngineTagVocabulary);
JTF_DECLARE_RECORD(kesto, EngineField);
JTF_DECLARE_RECORD(kesto, BuiltinSymbol);
JTF_DECLARE_RECORD(kesto, SpecialEffectInfo);
JTF_DECLARE_RECORD(kesto, SamplerBudget);
JTF_DECLARE_RECORD(kesto, EngineMetadataResult);
