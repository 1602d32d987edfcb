/*
 * Tests the .msf linter through the lint() and document() helpers, whose findings come back as
 * lines of severity, code, colon and message. Each test exercises one area of a document: tags,
 * properties, passes or the sampler budget. It compares the full list of findings, which pins both
 * the wording and the order in which findings are emitted. Allowed-value lists in tag messages
 * come from the shared engine metadata, so those expectations are rebuilt with allowed() rather
 * than spelled out.
 */
#include "surface_compiler/surface_lint.h"

#include <gtest/gtest.h>

#include <fmt/ranges.h>

#include "engine_contract/engine_contract.h"
#include "lint_test_support.h"

namespace kesto {
namespace {

using testing::document;
using testing::lint;
using testing::pass;
using testing::property;
using Lines = std::vector<std::string>;

// Joins a vocabulary with ", ", the separator the linter uses after "Allowed values:", so the
// expectations follow the metadata instead of copying it.
std::string allowed(const std::vector<std::string>& list) { return fmt::format("{}", fmt::join(list, ", ")); }

// The alias conflict is reported after the boolean check even though MaterialEffectType is listed
// before SupportBloom, so the order follows the linter's steps. A repeated bad list item, Bad
// here, is reported once per occurrence. The padded MaterialEffectType value passes after
// trimming.
TEST(LintSurfaceDocument, ReportsTagFindingsInStepOrder) {
  const EngineTagVocabulary& tags = shared_engine_metadata().tags;
  const Lines findings = lint(document({
      {"ZTag", "x"},
      {"ShadingModel", "Phong, Unlit"},
      {"MaterialEffect", "Nope"},
      {"MaterialEffectType", " Default "},
      {"MaterialUsage", "StaticModel, Bad, Bad"},
      {"SupportedRenderPass", "Forward,Shadow"},
      {"SupportBloom", " maybe "},
      {"CompileSpecialEffects", "1"},
      {"AllowRuntimeSpecialEffectSwitch", "0"},
  }));
  // SupportedRenderPass spells its allowed values literally instead of taking them from the
  // metadata. Both legacy controls are flagged whatever their values.
  EXPECT_EQ(findings,
            (Lines{
                "warning surface.tag.unknown: Unknown tag 'ZTag' will be ignored by the v1 bridge package.",
                "error surface.tag.single_value_expected: Tag 'ShadingModel' accepts exactly one predefined value, but "
                "got 'Phong, Unlit'.",
                "error surface.tag.invalid_value: Tag 'MaterialEffect' uses unsupported value 'Nope'. Allowed values: " +
                    allowed(tags.material_effects) + ".",
                "error surface.tag.invalid_value: Tag 'MaterialUsage' uses unsupported value 'Bad'. Allowed values: " +
                    allowed(tags.material_usages) + ".",
                "error surface.tag.invalid_value: Tag 'MaterialUsage' uses unsupported value 'Bad'. Allowed values: " +
                    allowed(tags.material_usages) + ".",
                "error surface.tag.invalid_value: Tag 'SupportedRenderPass' uses unsupported value 'Shadow'. Allowed "
                "values: Forward, Bloom, Mask.",
                "error surface.tag.invalid_boolean: Tag 'SupportBloom' expects a boolean-like value, but got ' maybe '.",
                "warning surface.tag.material_effect_alias_conflict: Use either MaterialEffect or MaterialEffectType in "
                "Tags, not both; MaterialEffect is the preferred v1 spelling.",
                "warning surface.tag.legacy_special_effect_control: Tag 'CompileSpecialEffects' is legacy .mtp behavior "
                "and is ignored by .msf/.msfc v1; remove it from Tags.",
                "warning surface.tag.legacy_special_effect_control: Tag 'AllowRuntimeSpecialEffectSwitch' is legacy .mtp "
                "behavior and is ignored by .msf/.msfc v1; remove it from Tags.",
            }));
}

// ShadingModel is split only to count values. ', Phong' has one nonblank item, so it is compared
// whole and reported as an invalid value, while 'Phong, Unlit' drew single_value_expected. Padded
// values, list values made only of blanks, and boolean words in any case all pass. An empty
// boolean fails, and an empty map gives no findings.
TEST(LintSurfaceDocument, ComparesSingleValuesWholeAndListItemsOneByOne) {
  const std::string models = allowed(shared_engine_metadata().tags.shading_models);
  const std::vector<std::pair<MsfTextMap, Lines>> cases = {
      {{}, {}},
      {{{"ShadingModel", ""}},
       {"error surface.tag.invalid_value: Tag 'ShadingModel' uses unsupported value ''. Allowed values: " + models +
        "."}},
      {{{"ShadingModel", ", Phong"}},
       {"error surface.tag.invalid_value: Tag 'ShadingModel' uses unsupported value ', Phong'. Allowed values: " +
        models + "."}},
      {{{"ShadingModel", " Phong "}, {"MaterialUsage", " , ,"}, {"SupportBloom", " TRUE "}}, {}},
      {{{"SupportBloom", "Off"}}, {}},
      {{{"SupportBloom", ""}},
       {"error surface.tag.invalid_boolean: Tag 'SupportBloom' expects a boolean-like value, but got ''."}},
  };
  for (const auto& [tags, expected] : cases) {
    // PrintToString shows the tag map so a failing row can be found.
    SCOPED_TRACE(::testing::PrintToString(tags));
    EXPECT_EQ(lint(document(tags)), expected);
  }
}

// Properties are checked in declaration order, each through duplicate name, UI label, type, then
// visibility. The first _A is clean, each later _A is a duplicate, and a blank label counts as
// empty. Visibility depends on exact prefixes: a visible SYS_ is warned about and a hidden
// GLOBAL_Tint draws nothing. A hidden GLOBALX without the underscore counts as an ordinary hidden
// property, and lowercase sys_x is no slot.
TEST(LintSurfaceDocument, ChecksEveryPropertyIndependently) {
  const Lines findings = lint(document({}, {
                                               property("_A", "float"),
                                               property("_A", "Float", false, " "),
                                               property("_A", "tex2d"),
                                               property("SYS_", "float"),
                                               property("GLOBAL_Tint", "float4", false),
                                               property("GLOBALX", "float", false),
                                               property("sys_x", "Cube"),
                                           }));
  EXPECT_EQ(findings,
            (Lines{
                "error surface.property.duplicate_name: Duplicate property '_A' is not allowed in .msf.",
                "warning surface.property.empty_ui_label: Property '_A' has an empty UI label; the bridge will fall back "
                "to the parameter name.",
                "error surface.property.unsupported_type: Property '_A' uses unsupported type 'Float'; v1 supports "
                "float, float2, float3, float4, tex2d, and Cube authoring types, plus aliases Float, Range, Color, "
                "Vector, and 2D.",
                "info surface.property.hidden_authoring_only: Property '_A' is hidden from instance-facing tools via "
                "[HideInInspector]/[Hidden]; this is an authoring-level interface decision, not a runtime GLOBAL_/SYS_ "
                "slot.",
                "error surface.property.duplicate_name: Duplicate property '_A' is not allowed in .msf.",
                "warning surface.property.global_parameter_visible: Property 'SYS_' looks like a system/global slot but "
                "is still exposed to instance-facing tools.",
                "info surface.property.hidden_authoring_only: Property 'GLOBALX' is hidden from instance-facing tools "
                "via [HideInInspector]/[Hidden]; this is an authoring-level interface decision, not a runtime "
                "GLOBAL_/SYS_ slot.",
            }));
}

// Pass names are compared case-sensitively. Two Forward passes give only a duplicate error, while
// a lone 'forward' is unsupported and also leaves the Forward requirement unmet, which is reported
// last. The macro scan matches inside // comments and reports once per stage, VS before PS, even
// when a stage holds two macros.
TEST(LintSurfaceDocument, ChecksPassNamesMacrosAndTheForwardPass) {
  EXPECT_EQ(lint(document({}, {}, {pass("Forward"), pass("Forward")})),
            (Lines{"error surface.pass.duplicate_name: Duplicate SurfacePass 'Forward' is not allowed in .msf."}));
  EXPECT_EQ(
      lint(document({}, {},
                    {pass("forward", "surface.baseColor = SAMPLE_TEX2D(a, b); // SAMPLE_TEXCUBE(",
                          "// SAMPLE_TEXLOD(x)")})),
      (Lines{
          "error surface.pass.unsupported_name: SurfacePass 'forward' is unsupported in v1; only Forward, Bloom, Mask "
          "are allowed.",
          "error surface.pass.legacy_sampling_macro: SurfacePass 'forward' VS code uses legacy SAMPLE_TEX* sampling "
          "macros; v1 authoring must use native HLSL-style tex2D/texCUBE calls.",
          "error surface.pass.legacy_sampling_macro: SurfacePass 'forward' PS code uses legacy SAMPLE_TEX* sampling "
          "macros; v1 authoring must use native HLSL-style tex2D/texCUBE calls.",
          "error surface.pass.missing_forward: A v1 .msf must contain SurfacePass 'Forward'.",
      }));
}

// Declares count textures alternating tex2d and Cube, which the budget counts, plus one 2D-typed
// property, which it does not. So textures(n) yields exactly n counted samplers.
std::vector<SurfaceParameterSpec> textures(int count) {
  std::vector<SurfaceParameterSpec> specs;
  for (int i = 0; i < count; ++i) specs.push_back(property(fmt::format("_T{}", i), i % 2 ? "Cube" : "tex2d"));
  specs.push_back(property("_NotCounted", "2D"));
  return specs;
}

// The contract allows 16 PS samplers and its worst special effect adds 3.
TEST(LintSurfaceDocument, ReportsASamplerBudgetOverTheLimitOnly) {
  // Counts findings mentioning dx9_overflow, so the under-limit case passes only when no such
  // finding exists.
  const auto overflow = [](const Lines& findings) {
    return std::count_if(findings.begin(), findings.end(),
                         [](const std::string& f) { return f.find("dx9_overflow") != std::string::npos; });
  };
  // 13 declared + 0 injected + 3 special-effect = 16, which equals the limit and is not reported.
  EXPECT_EQ(overflow(lint(document({}, textures(13)))), 0);
  // 14 + 0 + 3 = 17 exceeds 16; the overflow finding comes after all others.
  const Lines over = lint(document({}, textures(14)));
  ASSERT_FALSE(over.empty());
  EXPECT_EQ(over.back(),
            "error surface.sampler_budget.dx9_overflow: Declared 14 user texture sampler(s). Engine-injected PS "
            "samplers for the current Tags add 0 more (none), and compiled special-effect variants can add up to 3 "
            "extra sampler(s) (SimulatorLight, DrawDecal, SimulatorLightParticle). Worst-case total = 17, exceeding "
            "the DX9 PS sampler limit of 16.");
  // The Skin shading model injects two samplers, so 12 + 2 + 3 = 17 overflows with two fewer
  // textures.
  const Lines skin = lint(document({{"ShadingModel", "Skin"}}, textures(12)));
  ASSERT_FALSE(skin.empty());
  EXPECT_EQ(skin.back(),
            "error surface.sampler_budget.dx9_overflow: Declared 12 user texture sampler(s). Engine-injected PS "
            "samplers for the current Tags add 2 more (SYS_SkinDiffuse1Texture, SYS_SkinDiffuseTexture), and compiled "
            "special-effect variants can add up to 3 extra sampler(s) (SimulatorLight, DrawDecal, "
            "SimulatorLightParticle). Worst-case total = 17, exceeding the DX9 PS sampler limit of 16.");
}

}  // namespace
}  // namespace kesto
