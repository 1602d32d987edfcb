/*
 * Holds the engine compatibility contract as constexpr tables of inline texts and turns them into
 * the string-based EngineMetadataResult that the rest of the tool reads. build_engine_metadata
 * copies every table row into its record, and shared_engine_metadata builds that record once and
 * keeps it for the life of the process. The two sampler queries answer budget questions against
 * the shared record, never against the tables directly. The RecordDecl field lists at the end give
 * each record type its JSON keys, which serialize_engine_metadata_result uses to write the whole
 * contract out as one value.
 */
#include "engine_contract/engine_contract.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "common/inline_text.h"
#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace kesto {
namespace {

// The tables keep their texts inline (see common/inline_text.h): a name, a
// description, and lists of names (stages, shading models, effects, symbols).
using Name = InlineText<32>;
using Description = InlineText<128>;
using Names = InlineTextList<32, 4>;

// Stage lists shared by the tables. kNone is the empty list; in the shading-model and
// material-effect columns of kBuiltins it means the symbol does not depend on that choice.
constexpr Names kVsPs{"VS", "PS"};
constexpr Names kVs{"VS"};
constexpr Names kPs{"PS"};
constexpr Names kNone{};

// ---- tag vocabulary ------------------------------------------------------------

constexpr Name kKnownTags[] = {
    "ShadingModel",          "MaterialEffect",  "MaterialEffectType", "MaterialUsage",
    "SupportedRenderPass",   "RenderQueue",     "SortKey",            "SupportBloom",
    "CompileSpecialEffects", "AllowRuntimeSpecialEffectSwitch",
};

// Both entries also appear in kKnownTags. The two lists are copied as they stand, and nothing here
// checks that one is a subset of the other.
constexpr Name kLegacyIgnoredTags[] = {
    "CompileSpecialEffects",
    "AllowRuntimeSpecialEffectSwitch",
};

// These spellings must match the shading_models column of kBuiltins byte for byte, because admits
// compares names exactly. A row listing "skin" instead of "Skin" would never be admitted.
constexpr Name kShadingModels[] = {
    "Unlit",      "Phong",      "Skin",    "Fur",         "KajiyaHair",
    "OceanWater", "LongFur",    "Unlit_Soft_Particle",    "SkinReplace",
};

// Allowed values of MaterialEffect. The Refract, Aberration, RefractAfterPostProcess and
// VolumeCloud entries in kBuiltins are matched against these spellings exactly.
constexpr Name kMaterialEffects[] = {
    "Default",     "TwoPassTransparent", "ThreePassTransparent",    "Skin",
    "FurPass1",    "Refract",            "Aberration",              "LongFur",
    "TwoPassStroke", "ThreePassTransparentStroke", "VolumeCloud",   "HairPass",
    "RefractAfterPostProcess", "SkinOutline",
};

constexpr Name kMaterialUsages[] = {
    "StaticModel", "SkeletonModel", "Cloth", "ClothMeshToMesh", "ClothUV2",
};

// Copied unchanged into tags.supported_render_passes; no other code in this file reads it.
constexpr Name kSupportedRenderPasses[] = {"Forward", "Bloom", "Mask"};

// ---- fields --------------------------------------------------------------------

struct FieldRow {
  Name name;
  // The shader stages that may use the field, as "VS" and/or "PS"; it becomes EngineField::stages.
  Names stages;
  Description description;
};

// Members readable after `input.`. A name may appear both here and in kSurfaceFields, as baseUV,
// normalWS and viewDirWS do, because each table becomes its own list.
constexpr FieldRow kInputFields[] = {
    {"uv0", kVsPs, "Primary mesh UV channel typically bridged into surface.baseUV."},
    {"uv1", kVsPs, "Secondary mesh UV channel."},
    {"uv2", kVsPs, "Tertiary mesh UV channel."},
    {"uv3", kVsPs, "Fourth mesh UV channel."},
    {"baseUV", kVsPs, "Primary bridged UV field consumed by most PS surface code."},
    {"normalWS", kVsPs, "World-space normal vector exposed by the generated bridge."},
    {"viewDirWS", kPs, "World-space view direction from the shaded point to the camera."},
    {"worldPosition", kVsPs, "World-space position alias exposed by the generated bridge."},
    {"positionWS", kVsPs, "World-space position alias exposed by the generated bridge."},
    {"localPosition", kVsPs, "Object-space/local-space position from the source mesh."},
    {"tangentWS", kPs, "World-space tangent vector when the bridge emits tangent basis data."},
    {"bitangentWS", kPs, "World-space bitangent vector when the bridge emits tangent basis data."},
    {"vertexColor", kVsPs, "Interpolated vertex color from the mesh stream."},
    {"screenUV", kPs, "Screen-space UV coordinates derived from the current render target."},
};

// Members writable after `surface.`. The bridge fields at the top carry both stages,
// vertexWorldOffset and vertexClipOffset are VS-only, and the shading outputs are PS-only.
constexpr FieldRow kSurfaceFields[] = {
    {"baseUV", kVsPs,
     "Bridge UV written in VS and consumed in PS; default VS injects surface.baseUV = input.uv0."},
    {"normalWS", kVsPs, "Bridge world normal written in VS and consumed in PS."},
    {"worldPosition", kVsPs, "Bridge world-space position forwarded from VS to PS when authored."},
    {"viewDirWS", kPs, "Bridge view direction consumed in PS shading code."},
    {"baseColor", kPs, "Main diffuse/base color written by the surface pass."},
    {"emissive", kPs, "Emissive contribution added by the material surface."},
    {"opacity", kPs, "Opacity contribution consumed by the active shading model or pass."},
    {"normal", kPs, "Surface normal output when the shading model consumes normals directly."},
    {"normalTS", kPs,
     "Tangent-space normal output used before bridge conversion to world-space shading data."},
    {"specular", kPs, "Specular color output for Phong-like shading paths."},
    {"shininess", kPs, "Gloss or shininess scalar for Phong-like shading paths."},
    {"customColor", kPs, "Custom per-material output consumed by specialized runtime paths."},
    {"vertexWorldOffset", kVs, "World-space vertex offset emitted from VS surface code."},
    {"vertexClipOffset", kVs, "Clip-space vertex offset emitted from VS surface code."},
    {"bloomColor", kPs, "Bloom-only color contribution emitted for bloom-capable passes."},
};

// ---- builtin symbols -----------------------------------------------------------

struct BuiltinRow {
  Name name;
  Name kind;
  Name value_type;
  Names stages;
  Names shading_models;
  Names material_effects;
  Names special_effects;
  // Set on the rows injected only by a special-effect variant. engine_injected_ps_samplers skips
  // these rows, because their cost reaches the budget through the effect's extra_texture_samplers
  // instead.
  bool variant_scoped;
  // Whether the symbol occupies a pixel-shader sampler. The Texture2D rows set it, while struct
  // and float4 rows such as SYS_DecalInfo or SYS_BackBufferUVScaleOffset do not.
  bool counts_as_sampler;
  Description description;
};

// Rows are copied in this order into EngineMetadataResult::builtins. For a non-variant row, the
// shading_models and material_effects columns decide admission as admits describes. For example,
// SYS_DepthTexture is admitted either for the Unlit_Soft_Particle model or for the VolumeCloud
// effect.
constexpr BuiltinRow kBuiltins[] = {
    {"SYS_WorldMatrix", "system", "float4x4", kVsPs, kNone, kNone, kNone, false, false,
     "Object-to-world matrix injected by RoredeDaDuzoredev."},
    {"SYS_WorldMatrixInv", "system", "float4x4", kVsPs, kNone, kNone, kNone, false, false,
     "Inverse world matrix injected when the generated bridge requires it."},
    {"SYS_ViewMatrix", "system", "float4x4", kVsPs, kNone, kNone, kNone, false, false,
     "World-to-view matrix provided by the runtime."},
    {"SYS_ProjMatrix", "system", "float4x4", kVsPs, kNone, kNone, kNone, false, false,
     "Projection matrix provided by the runtime."},
    {"SYS_ViewProjMatrix", "system", "float4x4", kVsPs, kNone, kNone, kNone, false, false,
     "Combined view-projection matrix provided by the runtime."},
    {"SYS_ProjMatrixInv", "system", "float4x4", kPs, kNone, kNone, kNone, false, false,
     "Inverse projection matrix provided by the runtime."},
    {"SYS_CameraInfo", "system", "CameraInfo", kPs, kNone, kNone, kNone, false, false,
     "Camera info struct. SYS_CameraInfo.Position.xyz is the camera world position."},
    {"SYS_SceneLightInfo", "system", "SceneLightInfo", kVsPs, kNone, kNone, kNone, false, false,
     "Scene light info struct. Always injected for PS and additionally available to VS for "
     "Skin/SkinReplace."},
    {"SYS_Time", "system", "float1", kVsPs, kNone, kNone, kNone, false, false,
     "Time scalar injected into both VS and PS, used for animated UVs, pulses, and procedural "
     "motion."},
    {"GLOBAL_ShiftColor", "global", "float4", kPs, kNone, kNone, kNone, false, false,
     "Shift/tint color parameter injected by the runtime."},
    {"SYS_ViewportSizeInvSize", "system", "float4", kPs, kNone, kNone, kNone, false, false,
     "Viewport size and inverse size packed by the runtime."},
    {"SYS_RenderTargetSizeInvSize", "system", "float4", kPs, kNone, kNone, kNone, false, false,
     "Render-target size and inverse size packed by the runtime."},
    {"SYS_ViewportPosition", "system", "float4", kPs, kNone, kNone, kNone, false, false,
     "Viewport origin and extent packed by the runtime."},
    {"SYS_SkinDiffuseTexture", "system", "Texture2D", kPs, {"Skin", "SkinReplace"}, kNone, kNone,
     false, true, "Skin LUT/diffuse helper texture injected for Skin and SkinReplace shading models."},
    {"SYS_SkinDiffuse1Texture", "system", "Texture2D", kPs, {"Skin", "SkinReplace"}, kNone, kNone,
     false, true, "Second skin helper texture injected for Skin and SkinReplace shading models."},
    {"SYS_SceneTexture", "system", "Texture2D", kPs, kNone,
     {"Refract", "Aberration", "RefractAfterPostProcess"}, kNone, false, true,
     "Scene color texture injected for Refract, Aberration, and RefractAfterPostProcess material "
     "effects."},
    {"SYS_DepthTexture", "system", "Texture2D", kPs, {"Unlit_Soft_Particle"}, {"VolumeCloud"}, kNone,
     false, true,
     "Depth texture injected for Unlit_Soft_Particle shading and for VolumeCloud materials."},
    {"SYS_BackBufferUVScaleOffset", "system", "float4", kPs, {"Unlit_Soft_Particle"}, kNone, kNone,
     false, false, "Back-buffer UV scale/offset injected for Unlit_Soft_Particle materials."},
    {"GLOBAL_DissloveTextureEx", "global", "Texture2D", kPs, kNone, kNone, {"DissolveEx"}, true, true,
     "Variant-scoped dissolve texture injected by the DissolveEx special effect."},
    {"GLOBAL_FresnelHighLightMaskTex", "global", "Texture2D", kPs, kNone, kNone,
     {"FresnelHighLightAdditive", "FresnelHighLightBlend"}, true, true,
     "Variant-scoped fresnel highlight mask texture injected by fresnel special effects."},
    {"GLOBAL_DecalTexture", "global", "Texture2D", kPs, kNone, kNone,
     {"DrawDecal", "SimulatorLight", "SimulatorLightParticle"}, true, true,
     "Variant-scoped decal texture injected by DrawDecal and simulator-light special effects."},
    {"GLOBAL_DecalDistortTexture", "global", "Texture2D", kPs, kNone, kNone, {"SimulatorLight"}, true,
     true, "Variant-scoped distortion texture injected by the SimulatorLight special effect."},
    {"GLOBAL_DecalMaskTexture", "global", "Texture2D", kPs, kNone, kNone, {"SimulatorLight"}, true,
     true, "Variant-scoped mask texture injected by the SimulatorLight special effect."},
    {"GLOBAL_DecalTexture1", "global", "Texture2D", kPs, kNone, kNone,
     {"DrawDecal", "SimulatorLightParticle"}, true, true,
     "Variant-scoped animated decal texture injected by DrawDecal and SimulatorLightParticle."},
    {"GLOBAL_DecalTexture2", "global", "Texture2D", kPs, kNone, kNone,
     {"DrawDecal", "SimulatorLightParticle"}, true, true,
     "Variant-scoped animated decal texture injected by DrawDecal and SimulatorLightParticle."},
    {"SYS_DecalInfo", "system", "DecalInfo", kPs, kNone, kNone,
     {"DrawDecal", "SimulatorLight", "SimulatorLightParticle"}, true, false,
     "Variant-scoped decal parameter struct injected by DrawDecal and simulator-light special "
     "effects."},
};

// ---- special effects and budget ------------------------------------------------

struct SpecialEffectRow {
  Name name;
  // Samplers the variant adds on top of the base pass. It must equal the number of its symbols
  // flagged counts_as_sampler in kBuiltins, and nothing computes that. SimulatorLight lists three
  // textures plus SYS_DecalInfo, which is not a sampler, so its cost is 3.
  std::uint64_t extra_texture_samplers;
  Names symbols;
  Description description;
};

// Row order decides the order in which worst_case_special_effects reports ties. With costs 1, 1,
// 1, 3, 3, 3 the worst case is 3, and the answer is SimulatorLight, DrawDecal,
// SimulatorLightParticle.
constexpr SpecialEffectRow kSpecialEffects[] = {
    {"DissolveEx", 1, {"GLOBAL_DissloveTextureEx"},
     "Special-effect variant that injects GLOBAL_DissloveTextureEx for triplanar dissolve sampling."},
    {"FresnelHighLightAdditive", 1, {"GLOBAL_FresnelHighLightMaskTex"},
     "Fresnel highlight additive variant that injects GLOBAL_FresnelHighLightMaskTex."},
    {"FresnelHighLightBlend", 1, {"GLOBAL_FresnelHighLightMaskTex"},
     "Fresnel highlight blend variant that injects GLOBAL_FresnelHighLightMaskTex."},
    {"SimulatorLight", 3,
     {"GLOBAL_DecalTexture", "GLOBAL_DecalDistortTexture", "GLOBAL_DecalMaskTexture", "SYS_DecalInfo"},
     "SimulatorLight variant that injects three decal textures plus SYS_DecalInfo."},
    {"DrawDecal", 3,
     {"GLOBAL_DecalTexture", "GLOBAL_DecalTexture1", "GLOBAL_DecalTexture2", "SYS_DecalInfo"},
     "DrawDecal variant that injects three animated decal textures plus SYS_DecalInfo."},
    {"SimulatorLightParticle", 3,
     {"GLOBAL_DecalTexture", "GLOBAL_DecalTexture1", "GLOBAL_DecalTexture2", "SYS_DecalInfo"},
     "SimulatorLightParticle variant that injects three animated decal textures plus SYS_DecalInfo."},
};

// Upper bound on pixel-shader samplers, published as sampler_budget.ps_sampler_limit; no code in
// this file compares a count against it.
constexpr std::uint64_t kPsSamplerLimit = 16;

// Published as-is in sampler_budget.strategy. It tells readers to add the declared textures,
// engine_injected_ps_samplers for the chosen model and effect, and the worst-case special-effect
// cost.
constexpr std::string_view kSamplerStrategy =
    "Count declared user texture properties (2D/Cube), add always-injected PS sampler resources for "
    "the selected ShadingModel and MaterialEffect, then add the worst-case extra sampler cost of "
    "compiled special-effect variants.";

// ---- building ------------------------------------------------------------------

template <class Texts>
std::vector<std::string> to_strings(const Texts& texts) {
  // Builds one std::string per element, in order. The same template serves both the top-level name
  // arrays and the Names lists inside rows.
  return std::vector<std::string>(std::begin(texts), std::end(texts));
}

// Takes the array by reference so that N is known and the vector is reserved exactly once.
template <std::size_t N>
std::vector<EngineField> build_fields(const FieldRow (&rows)[N]) {
  std::vector<EngineField> fields;
  fields.reserve(N);
  for (const FieldRow& row : rows) {
    // The braces follow EngineField's member order (name, description, stages), not the row's
    // order (name, stages, description).
    fields.push_back({std::string(row.name), std::string(row.description), to_strings(row.stages)});
  }
  return fields;
}

// Whole-string, case-sensitive comparison: "Skin" matches neither "SkinReplace" nor "skin".
bool contains_exactly(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Both lists empty: always; one non-empty: that one must hold its value;
// both non-empty: either one suffices.
bool admits(const BuiltinSymbol& symbol, std::string_view shading_model,
            std::string_view material_effect) {
  // SYS_SkinDiffuseTexture lists only shading models, so ("SkinReplace", "Default") passes and
  // ("Phong", "Refract") fails. SYS_DepthTexture lists both kinds, so ("Phong", "VolumeCloud")
  // passes through its effect list alone.
  const bool by_model = !symbol.shading_models.empty();
  const bool by_effect = !symbol.material_effects.empty();
  if (!by_model && !by_effect) return true;
  return (by_model && contains_exactly(symbol.shading_models, shading_model)) ||
         (by_effect && contains_exactly(symbol.material_effects, material_effect));
}

}  // namespace

// Each call allocates and fills a new record from the tables above, so two calls give equal but
// separate records.
EngineMetadataResult build_engine_metadata() {
  EngineMetadataResult result;
  result.schema = std::string(kEngineCompatSchema);

  // Copied in table order, so readers see each vocabulary in the order it is declared above.
  result.tags.known_tags = to_strings(kKnownTags);
  result.tags.legacy_ignored_tags = to_strings(kLegacyIgnoredTags);
  result.tags.shading_models = to_strings(kShadingModels);
  result.tags.material_effects = to_strings(kMaterialEffects);
  result.tags.material_usages = to_strings(kMaterialUsages);
  result.tags.supported_render_passes = to_strings(kSupportedRenderPasses);

  result.input_fields = build_fields(kInputFields);
  result.surface_fields = build_fields(kSurfaceFields);

  // The braces follow BuiltinSymbol's member order, where description comes right after stages,
  // not the row's order. Reordering the struct's members would put texts into the wrong fields,
  // and members of the same type would still compile.
  result.builtins.reserve(std::size(kBuiltins));
  for (const BuiltinRow& row : kBuiltins) {
    result.builtins.push_back({std::string(row.name), std::string(row.kind),
                               std::string(row.value_type), to_strings(row.stages),
                               std::string(row.description), to_strings(row.shading_models),
                               to_strings(row.material_effects), to_strings(row.special_effects),
                               row.variant_scoped, row.counts_as_sampler});
  }

  result.special_effects.reserve(std::size(kSpecialEffects));
  for (const SpecialEffectRow& row : kSpecialEffects) {
    // The braces follow SpecialEffectInfo's member order: name, description, cost, symbols.
    result.special_effects.push_back({std::string(row.name), std::string(row.description),
                                      row.extra_texture_samplers, to_strings(row.symbols)});
  }

  // The worst case follows the effect table rather than being a constant of its own.
  std::uint64_t worst_case = 0;
  // Scans the copied records, so the maximum tracks kSpecialEffects. With the current rows it is
  // 3; with no rows it would stay 0.
  for (const SpecialEffectInfo& effect : result.special_effects) {
    worst_case = std::max(worst_case, effect.extra_texture_samplers);
  }
  // The braces follow SamplerBudget's member order: limit, worst-case extra cost, strategy.
  result.sampler_budget = {kPsSamplerLimit, worst_case, std::string(kSamplerStrategy)};
  return result;
}

// A function-local static is initialised exactly once, even with concurrent first callers.
// build_engine_metadata therefore runs a single time here, and every later call returns the same
// reference.
const EngineMetadataResult& shared_engine_metadata() {
  // Deliberately never freed: readers may hold views into it until the very end
  // of the process, including during static destruction.
  static const EngineMetadataResult* const shared = new EngineMetadataResult(build_engine_metadata());
  return *shared;
}

std::vector<std::string> engine_injected_ps_samplers(std::string_view shading_model,
                                                     std::string_view material_effect) {
  // An ordered set yields the names ascending by bytes and drops any name seen twice.
  std::set<std::string, std::less<>> names;
  for (const BuiltinSymbol& symbol : shared_engine_metadata().builtins) {
    // Variant-scoped builtins are skipped even when they are samplers. For example, ("Skin",
    // "Default") yields SYS_SkinDiffuse1Texture before SYS_SkinDiffuseTexture, because '1' sorts
    // before 'T'.
    if (!symbol.counts_as_sampler || symbol.variant_scoped) continue;
    if (admits(symbol, shading_model, material_effect)) names.insert(symbol.name);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

// Linear scan in table order; a cost that no effect has gives an empty list. Passing
// sampler_budget.worst_case_special_effect_extra_samplers names the effects that set that maximum.
std::vector<std::string_view> worst_case_special_effects(std::uint64_t extra_samplers) {
  std::vector<std::string_view> names;
  for (const SpecialEffectInfo& effect : shared_engine_metadata().special_effects) {
    // The views refer to strings inside the shared record, which is never freed, so they outlive
    // this call.
    if (effect.extra_texture_samplers == extra_samplers) names.emplace_back(effect.name);
  }
  return names;
}

jtf::Result<jtf::Json, std::string> serialize_engine_metadata_result(
    const EngineMetadataResult& result) {
  // Converts through the field lists declared below for each record type, nested record by record.
  return jtf::to_json_value(result);
}

}  // namespace kesto

// Each field list is built on its first call and then returned by reference. The key strings here
// are the names the contract is written under.
const std::vector<jtf::FieldDesc<kesto::EngineTagVocabulary>>& jtf::RecordDecl<kesto::EngineTagVocabulary>::fields() {
  using R = kesto::EngineTagVocabulary;
  static const std::vector<FieldDesc<R>> f = {
      required_field("known_tags", &R::known_tags),
      required_field("legacy_ignored_tags", &R::legacy_ignored_tags),
      required_field("shading_models", &R::shading_models),
      required_field("material_effects", &R::material_effects),
      required_field("material_usages", &R::material_usages),
      required_field("supported_render_passes", &R::supported_render_passes),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::EngineField>>& jtf::RecordDecl<kesto::EngineField>::fields() {
  using R = kesto::EngineField;
  static const std::vector<FieldDesc<R>> f = {
      required_field("name", &R::name),
      required_field("description", &R::description),
      required_field("stages", &R::stages),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::BuiltinSymbol>>& jtf::RecordDecl<kesto::BuiltinSymbol>::fields() {
  using R = kesto::BuiltinSymbol;
  // One entry per BuiltinSymbol member, each keyed by the member's own name.
  static const std::vector<FieldDesc<R>> f = {
      required_field("name", &R::name),
      required_field("kind", &R::kind),
      required_field("value_type", &R::value_type),
      required_field("stages", &R::stages),
      required_field("description", &R::description),
      required_field("shading_models", &R::shading_models),
      required_field("material_effects", &R::material_effects),
      required_field("special_effects", &R::special_effects),
      required_field("variant_scoped", &R::variant_scoped),
      required_field("counts_as_sampler", &R::counts_as_sampler),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::SpecialEffectInfo>>& jtf::RecordDecl<kesto::SpecialEffectInfo>::fields() {
  using R = kesto::SpecialEffectInfo;
  static const std::vector<FieldDesc<R>> f = {
      required_field("name", &R::name),
      required_field("description", &R::description),
      required_field("extra_texture_samplers", &R::extra_texture_samplers),
      required_field("symbols", &R::symbols),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::SamplerBudget>>& jtf::RecordDecl<kesto::SamplerBudget>::fields() {
  using R = kesto::SamplerBudget;
  // worst_case_special_effect_extra_samplers carries the maximum computed in
  // build_engine_metadata, not a constant of its own.
  static const std::vector<FieldDesc<R>> f = {
      required_field("ps_sampler_limit", &R::ps_sampler_limit),
      required_field("worst_case_special_effect_extra_samplers", &R::worst_case_special_effect_extra_samplers),
      required_field("strategy", &R::strategy),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::EngineMetadataResult>>& jtf::RecordDecl<kesto::EngineMetadataResult>::fields() {
  using R = kesto::EngineMetadataResult;
  // Top-level keys of the result: schema, then the six parts of the contract.
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("tags", &R::tags),
      required_field("input_fields", &R::input_fields),
      required_field("surface_fields", &R::surface_fields),
      required_field("builtins", &R::builtins),
      required_field("special_effects", &R::special_effects),
      required_field("sampler_budget", &R::sampler_budget),
  };
  return f;
}
