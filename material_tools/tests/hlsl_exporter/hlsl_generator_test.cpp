/*
 * Tests the generator that turns a material context into the combined HLSL text and per-pass stage
 * functions. It also tests the helpers for inferring types from built-in names, indenting code,
 * and emitting input structs and custom functions. generate_material_hlsl is fed AST JSON, plus
 * optional template JSON, through context_from. Its combined text is probed with find for exact
 * section texts. Results carry the passes, the warnings and a combined text that ends with each
 * pass's vertex function and then its pixel function.
 */
#include "hlsl_exporter/hlsl_generator.h"

#include <gtest/gtest.h>

#include "hlsl_test_support.h"

namespace kesto {
namespace {

using testing::context_from;

// Words are checked in a fixed order and the first match decides. 'WorldMatrixTBN' gets float3x3
// before 'WorldMatrix' would give float4x4, and 'UVMask' takes the UV type before Mask's float.
// Names that match no word, such as 'Roughness' or a lowercase 'normal', fall back to float4.
TEST(InferTypeFromName, FirstMatchingWordDecides) {
  struct Case {
    const char* name;
    const char* type;
  };
  for (const Case& c : {Case{"built_in_MSP_UV0", "float2"}, Case{"built_in_MSP_WorldMatrixTBN", "float3x3"},
                        Case{"built_in_MSP_WorldMatrix", "float4x4"}, Case{"built_in_SMP_NormalOffset", "float3"},
                        Case{"built_in_SMP_PositionOffset", "float4"}, Case{"built_in_SMP_MaskOffset", "float"},
                        Case{"built_in_SMP_Offset", "float3"}, Case{"built_in_SMP_Roughness", "float4"},
                        Case{"built_in_SMP_normal", "float4"}, Case{"built_in_SMP_UVMask", "float2"},
                        Case{"built_in_MSP_SPECULAR", "float3"}, Case{"built_in_SMP_Threshold", "float"}}) {
    EXPECT_EQ(infer_type_from_name(c.name), c.type) << c.name;
  }
}

// Lines are split as by getline, so a final newline does not start an extra line: 'x =
// 1;\r\nreturn x;\n\n' yields three lines, the last one empty but still indented. Each level adds
// four spaces. A '\r' is dropped only when a '\n' follows it.
TEST(IndentCodeLines, PrefixesEveryLineAndDropsCarriageReturnsBeforeLineFeeds) {
  EXPECT_EQ(indent_code_lines("x = 1;\r\nreturn x;\n\n", 1), "    x = 1;\n    return x;\n    ");
  EXPECT_EQ(indent_code_lines("", 1), "");
  EXPECT_EQ(indent_code_lines("\n", 2), "        ");
  EXPECT_EQ(indent_code_lines("a\rb\r", 1), "    a\rb\r");
  EXPECT_EQ(indent_code_lines("a", 0), "a");
}

// A type from the table wins and is normalised, so ' float1 ' becomes float; otherwise the type is
// inferred from the name. Members drop the built_in_ prefix and keep the full name as a comment.
// An empty list still gets a float4 Unused member.
TEST(EmitInputStruct, TypesFromTheTableElseFromTheName) {
  const std::unordered_map<std::string, std::string> types = {{"built_in_MSP_Color", " float1 "}};
  EXPECT_EQ(emit_input_struct("MaterialPixelInputs", {"built_in_MSP_Color", "built_in_MSP_UV0"}, types),
            "struct MaterialPixelInputs\n{\n"
            "    float MSP_Color; // built_in_MSP_Color\n"
            "    float2 MSP_UV0; // built_in_MSP_UV0\n"
            "};");
  EXPECT_EQ(emit_input_struct("MaterialVertexInputs", {}, types),
            "struct MaterialVertexInputs\n{\n    float4 Unused;\n};");
}

// The std::map orders the definitions by name. Every function here returns float4, and parameter
// types are normalised. Bodies are trimmed, including non-ASCII whitespace, and then indented one
// level. An all-blank body leaves one empty line.
TEST(EmitCustomFunctions, DefinitionsInNameOrderWithTrimmedIndentedBodies) {
  std::map<std::string, HlslCustomFunction> functions;
  functions["Zed"] = {"Zed", {{"Param0", " float1"}, {"Param1", "float3"}}, "x = 1;\r\nreturn x;\n\n"};
  functions["Empty"] = {"Empty", {}, " \u3000\n"};
  EXPECT_EQ(emit_custom_functions(functions),
            (std::vector<std::string>{"float4 Empty()\n{\n\n}",
                                      "float4 Zed(float Param0, float3 Param1)\n{\n    x = 1;\n    return x;\n}"}));
}

constexpr const char* kEmptyAst = R"({"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": []})";

// Samplers come from TextureParameters in the given order with sanitised names, and cbuffer
// members come from TemplateParameters typed float4. Each block is written only when it has
// entries. The section is followed by a blank line and then the vertex inputs struct.
TEST(GenerateMaterialHlsl, ParameterSectionHoldsOnlyTheBlocksThatExist) {
  const auto samplers_only = generate_material_hlsl(
      context_from(kEmptyAst, R"({"TextureParameters": [{"TextureName": "B"}, {"TextureName": "a-1"}]})"));
  ASSERT_TRUE(samplers_only.has_value());
  EXPECT_NE(samplers_only->combined_hlsl.find("\n\nsampler2D B;\nsampler2D a_1;\n\nstruct MaterialVertexInputs"),
            std::string::npos);
  EXPECT_EQ(samplers_only->combined_hlsl.find("cbuffer"), std::string::npos);

  const auto parameters_only =
      generate_material_hlsl(context_from(kEmptyAst, R"({"TemplateParameters": [{"Name": "Gain"}]})"));
  ASSERT_TRUE(parameters_only.has_value());
  EXPECT_NE(parameters_only->combined_hlsl.find(
                "\n\ncbuffer MaterialParameters\n{\n    float4 Gain;\n};\n\nstruct MaterialVertexInputs"),
            std::string::npos);
  EXPECT_EQ(parameters_only->combined_hlsl.find("sampler2D"), std::string::npos);
}

// Without passes, only the library-mode warning is raised.
TEST(GenerateMaterialHlsl, NoPassesGiveTheFixedSectionsAndTheFirstWarningOnly) {
  const auto generated = generate_material_hlsl(context_from(kEmptyAst));
  ASSERT_TRUE(generated.has_value());
  EXPECT_TRUE(generated->passes.empty());
  ASSERT_EQ(generated->warnings.size(), 1u);
  EXPECT_EQ(generated->warnings[0].code, "hlsl.material_surface_library_mode");
  EXPECT_EQ(generated->warnings[0].message,
            "Generated HLSL reconstructs the material-surface layer from the serialized AST. Engine lighting "
            "wrappers, runtime bindings, and final shading integration still need to be supplied by the caller.");
}

// A call node with a funcbody and a helper name such as RGBtoHSV as its name adds the
// external-dependencies warning after the first warning.
TEST(GenerateMaterialHlsl, HelperNamesInAFunctionNameRaiseTheSecondWarning) {
  const auto generated = generate_material_hlsl(context_from(R"({"NameTable": [], "ValueTable": [],
      "MaterialSurfaceArray": [{"RenderPass": "P", "VsCustomMaterialSurface": [],
        "PsCustomMaterialSurface": [{"type": "call", "name": "RGBtoHSV", "funcbody": "return 0;"}]}]})"));
  ASSERT_TRUE(generated.has_value());
  ASSERT_EQ(generated->warnings.size(), 2u);
  EXPECT_EQ(generated->warnings[1].code, "hlsl.custom_function_external_dependencies");
  EXPECT_EQ(generated->warnings[1].message,
            "One or more custom function bodies reference helper functions such as RGBtoHSV/HSVtoRGB that are "
            "emitted verbatim and may require external helper definitions when compiled standalone.");
}

// Names used by several passes become one cbuffer member each, with the table's types. F is
// defined from the first body seen, and its parameter is typed from the float3 argument. Repeated
// VsMSPElements produce a single inputs member.
TEST(GenerateMaterialHlsl, SharedNamesAreDeclaredOnceAndTheFirstBodyWins) {
  const auto generated = generate_material_hlsl(context_from(R"({
      "NameTable": [{"type": "float3", "name": "Free"}, {"type": "float", "name": "Other"}],
      "ValueTable": [],
      "MaterialSurfaceArray": [
        {"RenderPass": "A", "VsCustomMaterialSurface": [
           {"type": "call", "name": "F", "funcbody": "first", "children": [{"type": "variable", "index": 0}]}],
         "PsCustomMaterialSurface": [{"type": "variable", "index": 0}]},
        {"RenderPass": "B", "VsCustomMaterialSurface": [{"type": "call", "name": "F", "funcbody": "second"}],
         "PsCustomMaterialSurface": [{"type": "variable", "index": 0}, {"type": "variable", "index": 1}]}]})",
      R"({"Shader": {"MaterialSurface": {"VsMSPElements": ["MSP_UV0", "MSP_UV0"]}}})"));
  ASSERT_TRUE(generated.has_value());
  const std::string& text = generated->combined_hlsl;
  EXPECT_NE(text.find("cbuffer MaterialParameters\n{\n    float3 Free;\n    float Other;\n};"), std::string::npos);
  EXPECT_NE(text.find("float4 F(float3 Param0)\n{\n    first\n}"), std::string::npos);
  EXPECT_EQ(text.find("second"), std::string::npos);
  EXPECT_NE(text.find("{\n    float2 MSP_UV0; // built_in_MSP_UV0\n};"), std::string::npos);
}

// Small and large templates alike: the same texts, and the first fault in
// pass order (vertex stage first) is the one reported.
std::string padded_statements(std::size_t padding, std::string_view last) {
  // Builds a JSON list of padding copies of variable 0, followed by the given last node.
  std::string list = "[";
  for (std::size_t i = 0; i < padding; ++i) list += R"({"type": "variable", "index": 0}, )";
  return list + std::string(last) + "]";
}

TEST(GenerateMaterialHlsl, FirstStageFaultInPassOrderFailsTheWholeGeneration) {
  // 3000 leading statements check that a large stage gives the same texts and the same first
  // error. Pass 'Bad' fails on its pixel stage before pass 'Later' reaches its vertex stage, so
  // only the three-child assignment is reported.
  for (const std::size_t padding : {std::size_t{0}, std::size_t{3000}}) {
    const std::string fine = padded_statements(padding, R"({"type": "variable", "index": 0})");
    const std::string three_children = padded_statements(padding, R"({"type": "=", "children": [
        {"type": "variable", "index": 0}, {"type": "variable", "index": 0}, {"type": "variable", "index": 0}]})");
    const std::string out_of_range = padded_statements(padding, R"({"type": "value", "index": 0})");
    const std::string ast = R"({"NameTable": [{"type": "float", "name": "a"}], "ValueTable": [], "MaterialSurfaceArray": [
        {"RenderPass": "Fine", "VsCustomMaterialSurface": )" + fine + R"(, "PsCustomMaterialSurface": )" + fine + R"(},
        {"RenderPass": "Bad", "VsCustomMaterialSurface": )" + fine + R"(, "PsCustomMaterialSurface": )" + three_children + R"(},
        {"RenderPass": "Later", "VsCustomMaterialSurface": )" + out_of_range + R"(, "PsCustomMaterialSurface": []}]})";
    const auto generated = generate_material_hlsl(context_from(ast));
    ASSERT_FALSE(generated.has_value()) << padding;
    EXPECT_EQ(generated.error().kind, ToolErrorKind::InvalidInput);
    EXPECT_EQ(generated.error().message, "assignment node does not have exactly 2 children") << padding;

    const std::string fine_only = R"({"NameTable": [{"type": "float", "name": "a"}], "ValueTable": [],
        "MaterialSurfaceArray": [{"RenderPass": "P", "VsCustomMaterialSurface": )" + fine +
                                  R"(, "PsCustomMaterialSurface": )" + fine + "}]}";
    const auto written = generate_material_hlsl(context_from(fine_only));
    ASSERT_TRUE(written.has_value()) << padding;
    std::string lines;
    // The padding + 1 statements each print as an 'a;' line.
    for (std::size_t i = 0; i <= padding; ++i) lines += "\n    a;";
    EXPECT_EQ(written->passes[0].vs_hlsl,
              "void EvaluateMaterialSurfaceVS_P(MaterialVertexInputs inputs, inout MaterialSurfaceState surface)\n{" +
                  lines + "\n}");
    EXPECT_EQ(written->passes[0].ps_hlsl,
              "void EvaluateMaterialSurfacePS_P(MaterialPixelInputs inputs, inout MaterialSurfaceState surface)\n{" +
                  lines + "\n}");
    EXPECT_TRUE(written->combined_hlsl.ends_with("\n\n" + written->passes[0].vs_hlsl + "\n\n" +
                                                 written->passes[0].ps_hlsl));
  }
}

// Entry names append the sanitised pass name, while render_pass keeps the original text.
TEST(GenerateMaterialHlsl, PassEntriesUseTheSanitisedNameAndKeepTheOriginal) {
  const auto generated = generate_material_hlsl(context_from(R"({"NameTable": [], "ValueTable": [],
      "MaterialSurfaceArray": [{"RenderPass": "Bloom Pass", "VsCustomMaterialSurface": [], "PsCustomMaterialSurface": []}]})"));
  ASSERT_TRUE(generated.has_value());
  ASSERT_EQ(generated->passes.size(), 1u);
  EXPECT_EQ(generated->passes[0].render_pass, "Bloom Pass");
  EXPECT_EQ(generated->passes[0].vs_entry, "EvaluateMaterialSurfaceVS_Bloom_Pass");
  EXPECT_EQ(generated->passes[0].ps_entry, "EvaluateMaterialSurfacePS_Bloom_Pass");
  EXPECT_TRUE(generated->combined_hlsl.ends_with("\n\n" + generated->passes[0].vs_hlsl + "\n\n" +
                                                 generated->passes[0].ps_hlsl));
}

// Surface members take the name-table type, not an inferred one, and drop a swizzle suffix, so
// 'built_in_SMP_NormalOffset.x' becomes a float member. InitMaterialSurfaceState zeroes each
// member with its type's default literal.
TEST(GenerateMaterialHlsl, SurfaceMembersUseTableTypesAndZeroInitialisers) {
  const auto generated = generate_material_hlsl(context_from(R"({
      "NameTable": [{"type": "float3x3", "name": "built_in_SMP_Frame"}, {"type": "float", "name": "built_in_SMP_NormalOffset.x"}],
      "ValueTable": [],
      "MaterialSurfaceArray": [{"RenderPass": "P", "VsCustomMaterialSurface": [{"type": "variable", "index": 0}],
        "PsCustomMaterialSurface": [{"type": "variable", "index": 1}]}]})"));
  ASSERT_TRUE(generated.has_value());
  EXPECT_NE(generated->combined_hlsl.find("struct MaterialSurfaceState\n{\n    float3x3 SMP_Frame;\n"
                                          "    float SMP_NormalOffset;\n};\n\n"
                                          "MaterialSurfaceState InitMaterialSurfaceState()\n{\n"
                                          "    MaterialSurfaceState surface;\n"
                                          "    surface.SMP_Frame = (float3x3)0;\n"
                                          "    surface.SMP_NormalOffset = 0.0;\n"
                                          "    return surface;\n}"),
            std::string::npos);
}

}  // namespace
}  // namespace kesto
