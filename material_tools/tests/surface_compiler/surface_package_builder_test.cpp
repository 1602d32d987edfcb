/*
 * Tests build_surface_package, which turns a SurfaceDocument into a MaterialSurfacePackage with
 * lint findings followed by its own normalize diagnostics. It also tests the helpers the build
 * relies on to rewrite stage code, infer requires, hash the source and stamp the compile time.
 * build() checks that the diagnostics handed to the caller match those stored in the package, so
 * every test also pins that copy. The rewrite tests feed names inside longer words and with
 * spacing variants to show these are plain text substitutions.
 */
#include "surface_compiler/surface_package_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "lint_test_support.h"

namespace kesto {
namespace {

using testing::document;
using testing::pass;
using testing::property;

// Builds from the fixed source text "source", so source_hash depends on that string, not on the
// document.
MaterialSurfacePackage build(SurfaceDocument doc, std::vector<SurfacePackageDiagnostic>* out = nullptr) {
  std::vector<SurfacePackageDiagnostic> diagnostics;
  auto package = build_surface_package("source", std::move(doc), diagnostics);
  EXPECT_TRUE(package.has_value()) << package.error().message;
  // Copies the diagnostics out only when the caller asks for them.
  if (out) *out = diagnostics;
  EXPECT_EQ(package->diagnostics, diagnostics);
  return std::move(*package);
}

// One row: the input tags and the package fields the build should derive from them.
struct TagCase {
  MsfTextMap tags;
  std::string shading_model;
  std::string material_effect;
  std::vector<std::string> usage;
  std::vector<std::string> render_passes;
  std::int64_t render_queue;
  std::int64_t sort_key;
  bool bloom;
};

// With no tags the build falls back to Phong, Default, StaticModel, Forward, queue 1000, sort key
// 100 and no bloom. Listing Bloom in SupportedRenderPass turns bloom on unless SupportBloom says
// otherwise. An empty MaterialUsage gives an empty list rather than the default. SortKey takes
// '-5' and '+7' but falls back on 'abc', and none of these RenderQueue texts moves the 1000.
// MaterialEffect wins over MaterialEffectType, and blank usage items are dropped with order kept.
TEST(BuildSurfacePackage, FillsOpenFieldsFromTagsOrDefaults) {
  const std::vector<TagCase> cases = {
      {{}, "Phong", "Default", {"StaticModel"}, {"Forward"}, 1000, 100, false},
      {{{"SupportedRenderPass", "Forward, Bloom"}}, "Phong", "Default", {"StaticModel"}, {"Forward", "Bloom"}, 1000,
       100, true},
      {{{"SupportedRenderPass", "Bloom"}, {"SupportBloom", "Off"}}, "Phong", "Default", {"StaticModel"}, {"Bloom"},
       1000, 100, false},
      {{{"SupportBloom", " YES "}, {"MaterialUsage", ""}}, "Phong", "Default", {}, {"Forward"}, 1000, 100, true},
      {{{"RenderQueue", "2000.5"}, {"SortKey", "-5"}}, "Phong", "Default", {"StaticModel"}, {"Forward"}, 1000, -5,
       false},
      {{{"RenderQueue", " 2000"}, {"SortKey", "+7"}}, "Phong", "Default", {"StaticModel"}, {"Forward"}, 1000, 7, false},
      {{{"RenderQueue", "99999999999999999999"}, {"SortKey", "abc"}}, "Phong", "Default", {"StaticModel"},
       {"Forward"}, 1000, 100, false},
      {{{"ShadingModel", "Unlit"}, {"MaterialEffectType", "Skin"}, {"MaterialEffect", "Refract"}}, "Unlit", "Refract",
       {"StaticModel"}, {"Forward"}, 1000, 100, false},
      {{{"MaterialEffectType", "Skin"}, {"MaterialUsage", "Cloth, ,StaticModel"}}, "Phong", "Skin",
       {"Cloth", "StaticModel"}, {"Forward"}, 1000, 100, false},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tags));
    const MaterialSurfacePackage package = build(document(c.tags));
    EXPECT_EQ(package.shading_model, c.shading_model);
    EXPECT_EQ(package.material_effect_type, c.material_effect);
    EXPECT_EQ(package.material_usage, c.usage);
    EXPECT_EQ(package.supported_render_pass, c.render_passes);
    EXPECT_EQ(package.render_queue, c.render_queue);
    EXPECT_EQ(package.sort_key, c.sort_key);
    EXPECT_EQ(package.support_bloom, c.bloom);
  }
}

// Diagnostics come in two runs: lint findings first (the Bogus type, the repeated Forward pass),
// then the build's normalize warnings. Only the first pass omits VS and Requires, because the
// second is given Requires below. Mask is listed twice, so the missing-source warning appears
// twice.
TEST(BuildSurfacePackage, BuildsPassesAndAppendsItsWarningsAfterTheLint) {
  SurfaceDocument doc = document({{"SupportedRenderPass", "Forward, Mask, Mask"}},
                                 {property("_B", "float"), property("_A", "Bogus")},
                                 {pass("Forward", "surface.baseColor = 1;"),
                                  pass("Forward", "surface.baseColor = 2;", "surface.vertexWorldOffset = 1;")});
  doc.passes[1].requires_ = SurfacePassRequires{{"UV1"}, {}};
  std::vector<SurfacePackageDiagnostic> diagnostics;
  const MaterialSurfacePackage package = build(std::move(doc), &diagnostics);

  std::vector<std::string> codes;
  for (const auto& d : diagnostics) codes.push_back(d.code);
  EXPECT_EQ(codes, (std::vector<std::string>{
                       "surface.property.unsupported_type",
                       "surface.pass.duplicate_name",
                       "surface.normalize.inject_default_vs",
                       "surface.normalize.derive_requires",
                       "surface.normalize.missing_pass_source",
                       "surface.normalize.missing_pass_source",
                   }));
  EXPECT_EQ(diagnostics[2].message,
            "SurfacePass 'Forward' omitted VS; a conservative default VS surface bridge was injected.");
  EXPECT_EQ(diagnostics[3].message,
            "SurfacePass 'Forward' omitted Requires; conservative requires were inferred from VS/PS usage.");
  EXPECT_EQ(diagnostics[4].message,
            "SupportedRenderPass contains 'Mask' but no matching SurfacePass block was authored.");
  EXPECT_EQ(diagnostics[4].severity, "warning");

  // Passes are stored by name, so the second Forward pass replaces the first, and its code and
  // Requires are the ones kept.
  ASSERT_EQ(package.passes.size(), 1u);
  const SurfacePassPackage& forward = package.passes.at("Forward");
  EXPECT_EQ(forward.requires_, (SurfacePassRequires{{"UV1"}, {}}));
  EXPECT_EQ(forward.vs_runtime_code, "output.SMP_VERTEX_WORLD_OFFSET = 1;");
  EXPECT_EQ(forward.ps_runtime_code, "output.SMP_DIFFUSE = 2;");
  // Without groups, all properties go into one Default group in declaration order. The Bogus type
  // is copied as written, since lint errors do not stop the build.
  EXPECT_EQ(package.group_infos, (std::vector<SurfaceGroupInfo>{{"Default", {"_B", "_A"}}}));
  EXPECT_EQ(package.parameter_table[1].type, "Bogus");
  EXPECT_EQ(package.format, "MaterialSurfacePackage/v1alpha1");
  EXPECT_EQ(package.source_hash, surface_source_hash("source"));
}

// A pass without VS gets the default bridge: 27 characters for the baseUV line, one newline and 34
// for the normalWS line make 62. The VS rewrite drops both bridge assignments, so the runtime code
// is empty, and requires fall back to the three base names per stage.
TEST(BuildSurfacePackage, InjectsTheDefaultBridgeForAPassWithoutVs) {
  const MaterialSurfacePackage package = build(document({}));
  const SurfacePassPackage& forward = package.passes.at("Forward");
  EXPECT_EQ(forward.vs_surface_code, kDefaultVsSurfaceBridge);
  EXPECT_EQ(forward.vs_surface_code, "surface.baseUV = input.uv0;\nsurface.normalWS = input.normalWS;");
  EXPECT_EQ(kDefaultVsSurfaceBridge.size(), 62u);
  EXPECT_EQ(forward.vs_runtime_code, "");
  EXPECT_EQ(forward.requires_, (SurfacePassRequires{{"UV0", "WorldNormal", "WorldPosition"},
                                                    {"UV0", "WorldNormal", "WorldPosition"}}));
}

// The first pass without PS code aborts the whole build with InvalidInput. A valid pass before it
// does not help, and the later unnamed pass is never reached.
TEST(BuildSurfacePackage, RefusesAPassWithoutPsCodeEvenAfterAValidOne) {
  std::vector<SurfacePackageDiagnostic> diagnostics;
  const auto package = build_surface_package(
      "s", document({}, {}, {pass("Forward"), pass("Bloom", std::nullopt), pass("", std::nullopt)}), diagnostics);
  ASSERT_FALSE(package.has_value());
  EXPECT_EQ(package.error().kind, ToolErrorKind::InvalidInput);
  EXPECT_EQ(package.error().message, "SurfacePass \"Bloom\" is missing a PS block");
}

// The stored surface code is kept exactly, and only the runtime code is rewritten. In VS the
// baseUV bridge line is dropped and the two remaining lines lose their shared four-space indent.
// The PS lines keep theirs because the first has none. 'surface.viewDirWS=1;' is left as written.
TEST(SurfaceStageCode, KeepsInnerIndentationOfTheStoredCodeAndDedentsTheRuntimeCode) {
  SurfaceDocument doc = document(
      {}, {},
      {pass("Forward", "surface.baseColor = 1;\n        if (x) {\n            surface.opacity = 1;\n        }",
            "surface.baseUV = input.uv0;\n    surface.worldOffset = input.normalWS;\n    surface.viewDirWS=1;")});
  const MaterialSurfacePackage package = build(std::move(doc));
  const SurfacePassPackage& forward = package.passes.at("Forward");
  EXPECT_EQ(forward.ps_surface_code, "surface.baseColor = 1;\n        if (x) {\n            surface.opacity = 1;\n        }");
  EXPECT_EQ(forward.ps_runtime_code,
            "output.SMP_DIFFUSE = 1;\n        if (x) {\n            output.SMP_OPACITY = 1;\n        }");
  EXPECT_EQ(forward.vs_runtime_code,
            "output.SMP_VERTEX_WORLD_OFFSET = input.MSP_WorldNormal;\nsurface.viewDirWS=1;");
}

TEST(RuntimeCode, RewritesAreBlindTextReplacementsInTableOrder) {
  EXPECT_EQ(rewrite_input_aliases("input.uv01 + input.baseUV + input.bitangentWS + input.tangentWS + input.viewDirWS"),
            "input.MSP_UV_01 + input.MSP_UV_0 + input.MSP_WorldBinormal + input.MSP_WorldTangent + "
            "normalize(SYS_CameraInfo.Position.xyz - input.MSP_WorldPosition)");
  // The baseColor target depends on pass and model: Forward with Phong writes SMP_DIFFUSE, Unlit
  // models write SMP_CUSTOM_COLOR outside Bloom, and the Bloom pass writes SMP_BLOOM_COLOR.
  // 'surface.emissive = ' adds into diffuse outside Bloom and sets the bloom colour in Bloom. '+='
  // matches no pattern and is left alone.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
      // pass name, shading model, PS code, runtime code
      {"Forward", "Phong", "surface.baseColor = c;", "output.SMP_DIFFUSE = c;"},
      {"Forward", "Unlit", "surface.baseColor = c;", "output.SMP_CUSTOM_COLOR = c;"},
      {"Mask", "Unlit_Soft_Particle", "surface.baseColor = c;", "output.SMP_CUSTOM_COLOR = c;"},
      {"Bloom", "Unlit", "surface.baseColor = c;", "output.SMP_BLOOM_COLOR = c;"},
      {"Forward", "Phong", "surface.emissive = e;", "output.SMP_DIFFUSE += e;"},
      {"Bloom", "Phong", "surface.emissive = e;", "output.SMP_BLOOM_COLOR = e;"},
      {"Forward", "Phong", "surface.emissive += e;", "surface.emissive += e;"},
      {"Forward", "Phong", "n = surface.normalWS + surface.normalTS;", "n = output.SMP_NORMALWS + output.SMP_NORMAL;"},
      {"Forward", "Phong", "surface.specular = s; surface.shininess = h; surface.bloomColor = b;",
       "output.SMP_SPECULAR = s; output.SMP_SHININESS = h; output.SMP_BLOOM_COLOR = b;"},
  };
  for (const auto& [pass_name, model, code, expected] : cases) {
    SCOPED_TRACE(pass_name + " " + model + " " + code);
    // The third argument marks the Bloom pass, derived here from the pass name.
    EXPECT_EQ(build_ps_runtime_code(code, ps_base_color_target(pass_name, model), pass_name == "Bloom"), expected);
  }
  // VS rewriting drops the baseUV and normalWS assignments and the blank line, maps both clip
  // offset spellings to one output, and rewrites input.uv1. The last line keeps its two spaces
  // because the first kept line has none.
  EXPECT_EQ(build_vs_runtime_code("surface.baseUV = input.uv0;\n\n  surface.normalWS = x;\nsurface.vertexClipOffset = "
                                  "input.uv1;\n  surface.clipOffset = 0;"),
            "output.SMP_VERTEX_CLIP_OFFSET = input.MSP_UV_1;\n  output.SMP_VERTEX_CLIP_OFFSET = 0;");
}

// With no matches, both stages get UV0, WorldNormal and WorldPosition. Names are found as bare
// substrings, so 'bitangentWSx' yields WorldBinormal and, through its 'tangentWS' part,
// WorldTangent. The PS list comes back sorted.
TEST(InferPassRequires, AddsPsNamesForSubstringsWithoutWordBoundaries) {
  const SurfacePassRequires none = infer_pass_requires("x");
  EXPECT_EQ(none.vs, (std::vector<std::string>{"UV0", "WorldNormal", "WorldPosition"}));
  EXPECT_EQ(none.ps, none.vs);
  EXPECT_EQ(infer_pass_requires("a.bitangentWSx + viewDirWS").ps,
            (std::vector<std::string>{"UV0", "ViewDir", "WorldBinormal", "WorldNormal", "WorldPosition",
                                      "WorldTangent"}));
}

// The value carries the algorithm name as a prefix, and even empty input gives a full 16-digit hex
// value.
TEST(SurfaceSourceHash, UsesThisSystemsBasis) {
  EXPECT_EQ(surface_source_hash("abc"), "fnv1a64:e16801510db89efd");
  EXPECT_EQ(surface_source_hash(""), "fnv1a64:14650fb0739d0383");
}

// Takes a broken-down time, a UTC offset in seconds and milliseconds. 19800 s is 5 h 30 min,
// giving +05:30; -12600 gives -03:30 and 45900 gives +12:45. A zero offset prints +00:00, and
// milliseconds are padded to three digits, so 7 becomes 007.
TEST(CompiledAt, WritesMillisecondsAndAColonOffsetNeverZ) {
  std::tm time{};
  time.tm_year = 2026 - 1900;
  time.tm_mon = 0;
  time.tm_mday = 2;
  time.tm_hour = 3;
  time.tm_min = 4;
  time.tm_sec = 5;
  EXPECT_EQ(format_compiled_at(time, 0, 7), "2026-01-02T03:04:05.007+00:00");
  EXPECT_EQ(format_compiled_at(time, 19800, 123), "2026-01-02T03:04:05.123+05:30");
  EXPECT_EQ(format_compiled_at(time, -12600, 999), "2026-01-02T03:04:05.999-03:30");
  EXPECT_EQ(format_compiled_at(time, 45900, 0), "2026-01-02T03:04:05.000+12:45");
}

// The local zone's offset comes from the C library; POSIX zone texts need no zone files.
TEST(CompiledAt, TakesTheOffsetOfTheLocalZone) {
  // setenv may invalidate the pointer getenv returned, so the old value is copied before anything
  // changes.
  const char* saved = std::getenv("TZ");
  const std::string previous = saved ? saved : "";
  for (const auto& [zone, suffix] : std::vector<std::pair<std::string, std::string>>{
           {"UTC0", "+00:00"}, {"XST-05:30", "+05:30"}, {"YST03:30", "-03:30"}}) {
    setenv("TZ", zone.c_str(), 1);
    // tzset makes the C library reread TZ; without it the previous zone could still apply.
    tzset();
    const std::string now = local_compiled_at_now();
    // 29 = 10 date characters, 'T', 8 time characters, 4 for '.mmm' and 6 for the offset, which
    // puts the separators at positions 10 and 19.
    EXPECT_EQ(now.size(), 29u) << now;
    EXPECT_TRUE(now.ends_with(suffix)) << zone << " " << now;
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], '.');
  }
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Rereads the restored TZ so later tests see the original zone.
  tzset();
}

}  // namespace
}  // namespace kesto
