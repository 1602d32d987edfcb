/*
 * Tests the surface-code linter through the shared helpers document, pass, property and lint,
 * which build a SurfaceDocument and return its findings as formatted lines. The findings show that
 * a pass's second argument is its PS code and the third its VS code. Cases cover incomplete
 * namespace access and stray tokens, field stage contracts, the required surface output in PS
 * code, texture use in the shared include, builtin symbols against stages and Tags, and long
 * indents of blanks outside ASCII.
 */
#include "surface_compiler/surface_code_checks.h"

#include <gtest/gtest.h>

#include "json_text_files/text.h"
#include "lint_test_support.h"

namespace kesto {
namespace {

using testing::document;
using testing::lint;
using testing::pass;
using testing::property;
using Lines = std::vector<std::string>;

TEST(LintSurfaceCode, ReportsIncompleteNamespacesAndStrayTokensOncePerStage) {
  // 'input.' occurs three times but yields one access finding and one token finding. 'else' alone
  // is accepted while 'return' is not, 'float a b' has several words and is not a standalone
  // token, and a trailing // comment does not hide 'surface'.
  const std::string ps =
      "surface.baseColor = 1;\n"
      "x = input.\n"
      "input.\n"
      "input\n"
      "  surface // note\n"
      "else\n"
      "return\n"
      "a+b\n"
      "call();\n"
      "float a b\n"
      "// stray\n"
      "input.";
  EXPECT_EQ(lint(document({}, {}, {pass("Forward", ps)})),
            (Lines{
                "error surface.syntax.incomplete_namespace_access: SurfacePass 'Forward' PS code has incomplete "
                "namespace access 'input.'; expected a field name after the dot.",
                "error surface.syntax.incomplete_namespace_expression: SurfacePass 'Forward' PS code leaves 'input' as "
                "a standalone token; this is not a valid material-surface statement.",
                "error surface.syntax.incomplete_namespace_expression: SurfacePass 'Forward' PS code leaves 'surface' "
                "as a standalone token; this is not a valid material-surface statement.",
                "error surface.syntax.invalid_token: SurfacePass 'Forward' PS code contains standalone token 'input.'; "
                "this is not a valid HLSL/material-surface statement.",
                "error surface.syntax.invalid_token: SurfacePass 'Forward' PS code contains standalone token 'return'; "
                "this is not a valid HLSL/material-surface statement.",
                "error surface.syntax.invalid_token: SurfacePass 'Forward' PS code contains standalone token 'a+b'; this "
                "is not a valid HLSL/material-surface statement.",
            }));
}

TEST(LintSurfaceCode, KeysAreSharedByPassesOfOneName) {
  // Findings are kept once per pass name and stage, so the second 'Forward' pass, with the same
  // stray 'foo' in its PS, adds nothing.
  const Lines findings =
      lint(document({}, {}, {pass("Forward", "surface.baseColor = 1;\nfoo", "foo"), pass("Forward", "foo\nsurface.baseColor = 1;")}));
  const auto tokens = std::count_if(findings.begin(), findings.end(), [](const std::string& f) {
    return f.find("surface.syntax.invalid_token") != std::string::npos;
  });
  EXPECT_EQ(tokens, 2);  // VS and PS of "Forward", the second pass adds nothing
}

TEST(LintSurfaceCode, ChecksFieldsAgainstTheContractStages) {
  // input.viewDirWS appears twice in Forward VS but is reported once. The expected order lists
  // stage and unknown-field findings before assignment findings, '+=' on opacity in PS passes, and
  // the derived field viewDirWS and the bridge field baseUV each carry their own assignment
  // message.
  const Lines findings = lint(document(
      {}, {},
      {pass("Forward",
            "surface.baseColor = input.bogus + input.viewDirWS;\n"
            "surface.baseUV = input.uv0;\n"
            "surface.opacity += 1;",
            "surface.vertexWorldOffset = input.viewDirWS + input.viewDirWS;\n"
            "surface.viewDirWS = 1;\n"
            "surface.baseColor = 1;"),
       pass("Mask", "if (surface.viewDirWS == x) surface.normal = 1;", "t = surface.viewDirWS == 1;")}));
  EXPECT_EQ(findings,
            (Lines{
                "error surface.input.unavailable_stage: SurfacePass 'Forward' VS code uses input field 'viewDirWS' "
                "outside its supported stages (PS).",
                "error surface.surface.unavailable_stage: SurfacePass 'Forward' VS code uses surface field 'baseColor' "
                "outside its supported stages (PS).",
                "error surface.input.unknown_field: SurfacePass 'Forward' PS code references unknown input field "
                "'bogus'.",
                "error surface.surface.unavailable_stage: SurfacePass 'Mask' VS code uses surface field 'viewDirWS' "
                "outside its supported stages (PS).",
                "error surface.surface.invalid_assignment: SurfacePass 'Forward' VS code assigns surface field "
                "'viewDirWS', but viewDirWS is a derived read field. Do not assign `surface.viewDirWS`; read "
                "`input.viewDirWS` directly in PS expressions instead.",
                "error surface.surface.invalid_assignment: SurfacePass 'Forward' PS code assigns surface field 'baseUV', "
                "but baseUV is a VS bridge field. Assign `surface.baseUV = input.uv0;` in VS and read `input.baseUV` in "
                "PS.",
                "error surface.surface.invalid_assignment: SurfacePass 'Mask' VS code assigns surface field "
                "'viewDirWS', but viewDirWS is a derived read field. Do not assign `surface.viewDirWS`; read "
                "`input.viewDirWS` directly in PS expressions instead.",
                "error surface.surface.invalid_assignment: SurfacePass 'Mask' PS code assigns surface field "
                "'viewDirWS', but viewDirWS is a derived read field. Do not assign `surface.viewDirWS`; read "
                "`input.viewDirWS` directly in PS expressions instead.",
            }));
}

TEST(LintSurfaceCode, RequiresASurfaceOutputInEveryPsCode) {
  // The bool tells whether the missing-output error is expected. An assignment to the bridge field
  // baseUV, an empty body and a commented assignment all count as no output, while '+=' on opacity
  // and plain assignments to normal or customColor count.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"surface.baseUV = input.uv0;", true},
      {"", true},
      {"// surface.baseColor = 1;", true},
      {"surface.opacity += 0.5;", false},
      {"surface.normal = n;", false},
      {"surface.customColor = c;", false},
  };
  for (const auto& [ps, missing] : cases) {
    SCOPED_TRACE(ps);
    const Lines findings = lint(document({}, {}, {pass("Forward", ps)}));
    const bool reported = std::any_of(findings.begin(), findings.end(), [](const std::string& f) {
      return f.starts_with("error surface.ps.missing_surface_output: SurfacePass 'Forward' PS code does not assign "
                           "any material surface outputs; write at least one supported surface.<field> output such as "
                           "surface.baseColor, surface.emissive, surface.opacity, or surface.bloomColor.");
    });
    EXPECT_EQ(reported, missing);
  }
}

TEST(LintSurfaceCode, FindsTextureUseInTheSharedIncludeOnlyWhenTexturesAreDeclared) {
  // with_include adds a custom function named shared_include holding the code. A finding needs a
  // texture-typed property such as tex2d or Cube; then a sampling call, even 'tex2Dlod' with a
  // space before '(', or just using the property's name is reported, while a commented call is
  // not.
  const auto with_include = [](std::vector<SurfaceParameterSpec> properties, std::string code) {
    SurfaceDocument doc = document({}, std::move(properties));
    doc.custom_funcs.push_back({"shared_include", "shared", std::move(code)});
    return lint(doc);
  };
  const std::string reported =
      "error surface.shared_include.texture_access: shared_include uses texture sampling or texture parameters inside "
      "shared HLSLINCLUDE. Shared include code is emitted into both VS and PS, so move texture-dependent helpers into "
      "the PS body.";
  EXPECT_EQ(with_include({property("_Main", "tex2d")}, "float4 f(float2 uv) { return tex2Dlod (s, uv); }"),
            Lines{reported});
  EXPECT_EQ(with_include({property("_Env", "Cube")}, "float f(float _Env) { return _Env; }"), Lines{reported});
  EXPECT_EQ(with_include({property("_Main", "tex2d")}, "// tex2D(_Main, uv)\nfloat f() { return 1; }"), Lines{});
  EXPECT_EQ(with_include({property("_Value", "float")}, "float4 f(float2 uv) { return tex2D(s, uv); }"), Lines{});
}

TEST(LintSurfaceCode, ChecksBuiltinSymbolsAgainstStagesAndTags) {
  // SYS_Custom is declared as a property and is not an unknown builtin, SYS_Bogus appears twice in
  // PS and is reported once, GLOBAL_DecalTexture draws no finding, and the shared include's
  // SYS_CameraInfo draws none; SYS_SkinDiffuseTexture in VS fails both the stage and the Tags rule
  // and so gives two findings.
  SurfaceDocument doc = document(
      {{"ShadingModel", "Phong"}}, {property("SYS_Custom", "float", false)},
      {pass("Forward",
            "surface.baseColor = SYS_Bogus + SYS_Custom + SYS_CameraInfo.Position;\n"
            "// SYS_SkinDiffuseTexture\n"
            "x = SYS_DepthTexture + SYS_SceneTexture + GLOBAL_DecalTexture + SYS_Bogus;",
            "o = SYS_CameraInfo + SYS_SkinDiffuseTexture;")});
  doc.custom_funcs.push_back({"shared_include", "shared", "float3 c() { return SYS_CameraInfo.Position; }"});
  EXPECT_EQ(lint(doc),
            (Lines{
                "error surface.symbol.unavailable_stage: Forward VS code uses builtin 'SYS_CameraInfo' outside its "
                "supported stages (PS).",
                "error surface.symbol.unavailable_stage: Forward VS code uses builtin 'SYS_SkinDiffuseTexture' outside "
                "its supported stages (PS).",
                "error surface.symbol.unavailable_for_tags: Forward VS code uses builtin 'SYS_SkinDiffuseTexture' but "
                "the current Tags block does not enable it. Expected ShadingModel in [Skin, SkinReplace].",
                "error surface.symbol.unknown_builtin: Forward PS code references unknown engine builtin symbol "
                "'SYS_Bogus'.",
                "error surface.symbol.unavailable_for_tags: Forward PS code uses builtin 'SYS_SkinDiffuseTexture' but "
                "the current Tags block does not enable it. Expected ShadingModel in [Skin, SkinReplace].",
                "error surface.symbol.unavailable_for_tags: Forward PS code uses builtin 'SYS_DepthTexture' but the "
                "current Tags block does not enable it. Expected ShadingModel in [Unlit_Soft_Particle] or "
                "MaterialEffect in [VolumeCloud].",
                "error surface.symbol.unavailable_for_tags: Forward PS code uses builtin 'SYS_SceneTexture' but the "
                "current Tags block does not enable it. Expected MaterialEffect in [Refract, Aberration, "
                "RefractAfterPostProcess].",
            }));
}

TEST(LintSurfaceCode, SharedIncludeBuiltinsAreComparedWithTagsButNotStages) {
  // An empty Tags block: SYS_CameraInfo, PS-only elsewhere, raises nothing in shared code, while
  // SYS_SkinDiffuseTexture still fails its Tags rule.
  SurfaceDocument doc = document({});
  doc.custom_funcs.push_back({"shared_include", "shared", "x = SYS_CameraInfo + SYS_SkinDiffuseTexture;"});
  EXPECT_EQ(lint(doc),
            (Lines{"error surface.symbol.unavailable_for_tags: shared_include HLSLINCLUDE code uses builtin "
                   "'SYS_SkinDiffuseTexture' but the current Tags block does not enable it. Expected ShadingModel in "
                   "[Skin, SkinReplace]."}));
}


// Every blank outside ASCII is also a character a token may start with; long
// runs of them before code must still be checked, with the findings the
// blanks alone would give, instead of the engine giving up on the code.
TEST(LintSurfaceCode, LongIndentsOfBlanksOutsideAsciiAreChecked) {
  const char32_t blanks[] = {0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                             0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Each blank gets its own run of checks, and a failure prints its code point in hex.
  for (const char32_t blank : blanks) {
    std::string one;
    jtf::append_utf8(one, blank);
    const auto run = [&](std::size_t count) {
      std::string text;
      for (std::size_t i = 0; i < count; ++i) text += one;
      return text;
    };
    // Runs of 2000 to 3500 copies of one blank open the lines, as many as 10500 bytes for a
    // three-byte blank. 'x y' and 'surface.opacity = c;' draw nothing, while 'return' and 'x =
    // input.' draw their usual findings.
    const std::string ps = "surface.baseColor = 1;\n" + run(3500) + "x y\n" + run(2000) + "surface.opacity = c;\n" +
                           run(2000) + "return\n" + run(2000) + "x = input.\n" + run(2000) + "// " + run(2000);
    EXPECT_EQ(lint(document({}, {}, {pass("Forward", ps)})),
              (Lines{
                  "error surface.syntax.incomplete_namespace_access: SurfacePass 'Forward' PS code has incomplete "
                  "namespace access 'input.'; expected a field name after the dot.",
                  "error surface.syntax.invalid_token: SurfacePass 'Forward' PS code contains standalone token "
                  "'return'; this is not a valid HLSL/material-surface statement.",
                  // The last blank before a comment is the one token such a line has.
                  "error surface.syntax.invalid_token: SurfacePass 'Forward' PS code contains standalone token '" +
                      one + "'; this is not a valid HLSL/material-surface statement.",
              }))
        << "U+" << std::hex << static_cast<unsigned>(blank);
  }
}

}  // namespace
}  // namespace kesto
