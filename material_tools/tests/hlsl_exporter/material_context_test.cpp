/*
 * Checks how an HLSL material context is built from a JSON AST and a template root, and how stage
 * statements are analysed and typed. context_from reads the AST's NameTable and ValueTable along
 * with the template members, and node reads single statements; the shared keeper holds both
 * documents because nodes point into them. The tests then compare the context's parameter
 * bindings, header facts and variable types, the sets from analyze_stage_statements and
 * combine_stage_analyses, and the types from infer_expression_type and hlsl_type_rank. Variable
 * and value nodes name table entries by index, so each test's tables decide what an index refers
 * to.
 */
#include "hlsl_exporter/material_context.h"

#include <gtest/gtest.h>

#include "hlsl_exporter/type_inference.h"
#include "hlsl_test_support.h"
#include "json_text_files/case_names.h"

namespace kesto {
namespace {

using testing::context_from;
using testing::node;

// Turns each binding into name:type, adding :sampler when is_sampler2d is set, so one EXPECT_EQ
// checks names, types, the flag and their order together.
std::vector<std::string> binding_texts(const HlslMaterialContext& context) {
  std::vector<std::string> texts;
  for (const auto& b : context.parameters) {
    texts.push_back(b.name + ":" + b.hlsl_type + (b.is_sampler2d ? ":sampler" : ""));
  }
  return texts;
}

// Template parameters come before the name table and the texture parameters. Tint stays float from
// its first template entry (a trimmed float1), though the name table and a later entry say
// otherwise, and Gain keeps its template default float4 over its texture entry. Entries without a
// string name are dropped, a non-string Type gives float4, and Detail.rgb yields Detail with its
// type trimmed. The expected list leaves out built_in_SMP_Tex and LocalTex but keeps Loca, and
// sorting by bytes puts upper-case names before lower-case ones.
TEST(MaterialContext, ParameterBindingsFirstSourceWinsInByteOrder) {
  const auto context = context_from(
      R"({"NameTable": [
            {"type": " sampler2D ", "name": "Detail.rgb"}, {"type": "sampler2D", "name": "built_in_SMP_Tex"},
            {"type": "sampler2D", "name": "LocalTex"}, {"type": "sampler2D", "name": "Loca"},
            {"type": "sampler2D", "name": "Tint"}],
          "ValueTable": [], "MaterialSurfaceArray": []})",
      R"({"TemplateParameters": [
            {"Name": "Tint", "Type": " float1 "}, {"Name": "Mask", "Type": "sampler2D"}, {"Name": "Gain"},
            {"Type": "float3"}, {"Name": "Lut", "Type": "tex2d"}, {"Name": "Tint", "Type": "float2"},
            {"Name": "b", "Type": 3}, {"Name": "B", "Type": "float"}, "junk"],
          "TextureParameters": [{"TextureName": "Gain"}, {"TextureName": "a"}, {"TextureName": 1}]})");
  EXPECT_EQ(binding_texts(context),
            (std::vector<std::string>{"B:float", "Detail:sampler2D:sampler", "Gain:float4", "Loca:sampler2D:sampler",
                                      "Lut:tex2d", "Mask:sampler2D:sampler", "Tint:float", "a:sampler2D:sampler",
                                      "b:float4"}));
}

// Each header fact falls back when its JSON has the wrong kind. A numeric ShadingModel reads as
// Unknown, a string SupportedRenderPass and an object PsMSPElements read as empty, and
// MaterialUsage keeps only its string items, untrimmed.
TEST(MaterialContext, HeaderFactsTakeDefaultsForWrongKinds) {
  const auto context = context_from(
      R"({"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": []})",
      R"({"Shader": {"MaterialUsage": ["A", 1, " B "], "SupportedRenderPass": "Forward",
                     "MaterialSurface": {"ShadingModel": 4, "VsMSPElements": ["MSP_UV0"], "PsMSPElements": {}}}})");
  EXPECT_EQ(context.shading_model, "Unknown");
  // Nothing in the root sets the effect, so the Default fallback is expected.
  EXPECT_EQ(context.material_effect, "Default");
  EXPECT_EQ(context.material_usage, (std::vector<std::string>{"A", " B "}));
  EXPECT_TRUE(context.supported_render_pass.empty());
  EXPECT_EQ(context.vs_msp_elements, (std::vector<std::string>{"MSP_UV0"}));
  EXPECT_TRUE(context.ps_msp_elements.empty());
}

// An exact name beats any member access of it, whatever the order: Color.rgb comes first, yet
// Color gives float4. Among members, or among exact entries, the first one wins, so A is float3
// and S is the trimmed float1 read as float.
TEST(MaterialContext, VariableTypesPreferExactNamesOverMembers) {
  const auto context = context_from(R"({"NameTable": [
      {"type": "float3", "name": "Color.rgb"}, {"type": "float4", "name": "Color"},
      {"type": "float3", "name": "A.x"}, {"type": "float2", "name": "A.y"},
      {"type": " float1 ", "name": "S"}, {"type": "float2", "name": "S"}],
      "ValueTable": [], "MaterialSurfaceArray": []})");
  EXPECT_EQ(context.variable_types.at("Color"), "float4");
  EXPECT_EQ(context.variable_types.at("A"), "float3");
  EXPECT_EQ(context.variable_types.at("S"), "float");
}

// The split falls at whichever of '.' or '[' comes first, and a leading dot leaves an empty base.
TEST(MemberSuffix, SplitsAtTheFirstDotOrBracket) {
  struct Case {
    const char* name;
    const char* base;
    const char* suffix;
  };
  for (const Case& c : {Case{"Color.rgb", "Color", ".rgb"}, Case{"Arr[2].x", "Arr", "[2].x"}, Case{".x", "", ".x"},
                        Case{"Plain", "Plain", ""}}) {
    const auto split = split_member_suffix(c.name);
    EXPECT_EQ(split.base, c.base) << c.name;
    EXPECT_EQ(split.suffix, c.suffix) << c.name;
  }
  // An ideographic space and a tab are trimmed and float1 becomes float, but the match is
  // case-sensitive, so Float1 is left as it is.
  EXPECT_EQ(normalize_hlsl_type("\u3000float1\t"), "float");
  EXPECT_EQ(normalize_hlsl_type("Float1"), "Float1");
}

// Name table shared by the analysis tests.
constexpr const char* kAnalysisAst = R"({"NameTable": [
    {"type": "float4", "name": "Local0"}, {"type": "float", "name": "Tint"}, {"type": "float3", "name": "Out.rgb"},
    {"type": "float4", "name": "Extra"}, {"type": "float2", "name": "built_in_MSP_UV0.xy"},
    {"type": "float3", "name": "built_in_SMP_A"}, {"type": "float3", "name": "built_in_SMP_B"},
    {"type": "float", "name": "built_in_MSP_"}, {"type": "float", "name": "built_in_Normal"}],
    "ValueTable": [{"type": "float", "value": 1}], "MaterialSurfaceArray": []})";
// Declares Tint as a template parameter, so reading Tint does not make it an unassigned variable.
constexpr const char* kTintParameter = R"({"TemplateParameters": [{"Name": "Tint", "Type": "float"}]})";

// Assigned plain variables become locals under their base name, so Out.rgb counts as Out. Extra
// and built_in_Normal are only read, so they are unassigned, and a value on the left of = assigns
// nothing. MSP and SMP builtins are set apart even when they are assigned. In the last statement,
// index 9 and the missing index are passed over, while built_in_MSP_ (index 7) still counts.
TEST(StageAnalysis, SplitsLocalsUnassignedAndBuiltins) {
  const auto context = context_from(kAnalysisAst, kTintParameter);
  const std::vector<AstNode> statements = {
      node(R"({"type": "=", "children": [{"type": "variable", "index": 0}, {"type": "variable", "index": 1}]})"),
      node(R"({"type": "=", "children": [{"type": "variable", "index": 2},
               {"type": "+", "children": [{"type": "variable", "index": 0}, {"type": "variable", "index": 3}]}]})"),
      node(R"({"type": "=", "children": [{"type": "value", "index": 0}, {"type": "variable", "index": 8}]})"),
      node(R"({"type": "=", "children": [{"type": "variable", "index": 5}, {"type": "variable", "index": 4}]})"),
      node(R"({"type": "x", "children": [{"type": "variable", "index": 7}, {"type": "variable", "index": 9},
               {"type": "variable"}]})"),
  };
  const StageAnalysis analysis = analyze_stage_statements(context, statements);
  EXPECT_EQ(analysis.locals, (SortedSet{"Local0", "Out"}));
  EXPECT_EQ(analysis.unassigned_variables, (SortedSet{"Extra", "built_in_Normal"}));
  EXPECT_EQ(analysis.msp_builtins, (SortedSet{"built_in_MSP_", "built_in_MSP_UV0"}));
  EXPECT_EQ(analysis.smp_builtins, (SortedSet{"built_in_SMP_A"}));
}

// The dot call has no funcbody and the nameless call is skipped, so neither defines a function.
// Blend takes its body and its single parameter from the outer call in the second statement, which
// is met before the nested call and before the later call with body second. A funcbody of empty
// text still defines Empty. Results are ordered by name, so Args, written last, comes first.
TEST(StageAnalysis, FirstCallWithABodyDefinesACustomFunction) {
  const auto context = context_from(kAnalysisAst);
  const std::vector<AstNode> statements = {
      node(R"({"type": "call", "name": "dot", "children": [{"type": "variable", "index": 0}]})"),
      node(R"({"type": "+", "children": [
               {"type": "call", "name": "Blend", "funcbody": "first", "children": [
                 {"type": "call", "name": "Blend", "funcbody": "nested", "children": []}]},
               {"type": "call", "name": "", "funcbody": "nameless"}]})"),
      node(R"({"type": "call", "name": "Blend", "funcbody": "second", "children": [{"type": "variable", "index": 2}]})"),
      node(R"({"type": "call", "name": "Empty", "funcbody": ""})"),
      node(R"({"type": "call", "name": "Args", "funcbody": "b", "children": [
               {"type": "variable", "index": 2}, {"type": "value", "index": 0}, {"type": "<"}]})"),
  };
  const StageAnalysis analysis = analyze_stage_statements(context, statements);
  ASSERT_EQ(analysis.custom_functions.size(), 3u);
  EXPECT_EQ(analysis.custom_functions[0].name, "Args");
  // Args gets one parameter per argument, named Param followed by its position and typed by
  // inference: Out.rgb gives float3, the float value gives float and a comparison gives bool.
  ASSERT_EQ(analysis.custom_functions[0].params.size(), 3u);
  EXPECT_EQ(analysis.custom_functions[0].params[0].name, "Param0");
  EXPECT_EQ(analysis.custom_functions[0].params[0].hlsl_type, "float3");
  EXPECT_EQ(analysis.custom_functions[0].params[1].hlsl_type, "float");
  EXPECT_EQ(analysis.custom_functions[0].params[2].name, "Param2");
  EXPECT_EQ(analysis.custom_functions[0].params[2].hlsl_type, "bool");
  EXPECT_EQ(analysis.custom_functions[1].name, "Blend");
  EXPECT_EQ(analysis.custom_functions[1].body, "first");
  EXPECT_EQ(analysis.custom_functions[1].params.size(), 1u);
  EXPECT_EQ(analysis.custom_functions[2].name, "Empty");
  EXPECT_EQ(analysis.custom_functions[2].body, "");
}

// The VS statement uses only built_in_SMP_A and the PS statement uses B and A, so the VS set stays
// small while the combined set is their union.
TEST(RenderPassAnalysis, SurfaceBuiltinsAreTheUnionOfBothStages) {
  const auto context = context_from(kAnalysisAst);
  const AstRenderPass pass{"P",
                           {node(R"({"type": "variable", "index": 5})")},
                           {node(R"({"type": "+", "children": [{"type": "variable", "index": 6},
                                     {"type": "variable", "index": 5}]})")}};
  const RenderPassAnalysis analysis = combine_stage_analyses(analyze_stage_statements(context, pass.vs_statements),
                                                             analyze_stage_statements(context, pass.ps_statements));
  EXPECT_EQ(analysis.vs.smp_builtins, (SortedSet{"built_in_SMP_A"}));
  EXPECT_EQ(analysis.smp_builtins, (SortedSet{"built_in_SMP_A", "built_in_SMP_B"}));
}

struct InferenceCase {
  const char* label;
  const char* node;
  const char* type;
};
// Test names in CTest show the case, not its bytes.
void PrintTo(const InferenceCase& c, std::ostream* os) { *os << c.label; }

class TypeInferenceTest : public ::testing::TestWithParam<InferenceCase> {};

TEST_P(TypeInferenceTest, InfersTheExpectedType) {
  // Built once and shared by every case. Indices 0 to 8 are V3, V1, M3, V4, S, F1, M4, B and
  // V2.xy, and value 0 has a padded float2 type.
  static const HlslMaterialContext context = context_from(R"({"NameTable": [
      {"type": "float3", "name": "V3"}, {"type": "float", "name": "V1"}, {"type": "float3x3", "name": "M3"},
      {"type": "float4", "name": "V4"}, {"type": "sampler2D", "name": "S"}, {"type": "float1", "name": "F1"},
      {"type": "float4x4", "name": "M4"}, {"type": "bool", "name": "B"}, {"type": "float2", "name": "V2.xy"}],
      "ValueTable": [{"type": " float2 ", "value": [1, 2]}], "MaterialSurfaceArray": []})");
  EXPECT_EQ(infer_expression_type(context, node(GetParam().node)), GetParam().type) << GetParam().node;
}

// Builds a variable node's JSON text by stringizing the index and joining string literals; VAR(3)
// gives a node with index 3.
#define VAR(i) R"({"type": "variable", "index": )" #i "}"

// Comparisons and logic give bool. Arithmetic takes the highest-ranked operand, and on a tie the
// later one, so float4 plus sampler2D gives sampler2D while the swapped order gives float4; with
// no operands it gives float4. Some calls have fixed results: mul of float4x4 and float4 gives
// float4x4, dot gives float, tex2D gives float4, and names starting with CustomFuc give float4.
// Other calls, CustomFu among them, take their first operand's type. Assignment takes its target's
// type, and unresolved indices give float4.
INSTANTIATE_TEST_SUITE_P(
    Rules, TypeInferenceTest,
    ::testing::Values(
        InferenceCase{"comparison", R"({"type": "<", "children": [)" VAR(0) "]}", "bool"},
        InferenceCase{"logical_without_children", R"({"type": "||"})", "bool"},
        InferenceCase{"shift_takes_its_operand", R"({"type": "<<", "children": [)" VAR(0) "]}", "float3"},
        InferenceCase{"sum_takes_the_wider", R"({"type": "+", "children": [)" VAR(0) "," VAR(1) "]}", "float3"},
        InferenceCase{"sum_with_a_matrix", R"({"type": "+", "children": [)" VAR(2) "," VAR(3) "]}", "float3x3"},
        InferenceCase{"sum_of_equal_ranks_takes_the_last", R"({"type": "+", "children": [)" VAR(3) "," VAR(4) "]}",
                      "sampler2D"},
        InferenceCase{"sum_of_equal_ranks_swapped", R"({"type": "+", "children": [)" VAR(4) "," VAR(3) "]}", "float4"},
        InferenceCase{"float1_reads_as_float", R"({"type": "*", "children": [)" VAR(5) "]}", "float"},
        InferenceCase{"sum_without_children", R"({"type": "+"})", "float4"},
        InferenceCase{"choice_takes_the_wider_branch",
                      R"({"type": "?:", "children": [)" VAR(7) "," VAR(1) "," VAR(0) "]}", "float3"},
        InferenceCase{"mul_of_matrix_and_vector",
                      R"({"type": "call", "name": "mul", "children": [)" VAR(6) "," VAR(3) "]}", "float4x4"},
        InferenceCase{"dot", R"({"type": "call", "name": "dot", "children": [)" VAR(6) "]}", "float"},
        InferenceCase{"float1_constructor", R"({"type": "call", "name": "float1"})", "float"},
        InferenceCase{"tex2D", R"({"type": "call", "name": "tex2D", "children": [)" VAR(4) "]}", "float4"},
        InferenceCase{"custom_blend_function",
                      R"({"type": "call", "name": "CustomFucBlend", "children": [)" VAR(0) "]}", "float4"},
        InferenceCase{"custom_fuc_prefix", R"({"type": "call", "name": "CustomFuc", "children": [)" VAR(0) "]}",
                      "float4"},
        InferenceCase{"other_call_takes_its_operand",
                      R"({"type": "call", "name": "CustomFunction1", "children": [)" VAR(8) "]}", "float2"},
        InferenceCase{"shorter_custom_prefix_is_another_call",
                      R"({"type": "call", "name": "CustomFu", "children": [)" VAR(0) "]}", "float3"},
        InferenceCase{"call_without_name_or_children", R"({"type": "call"})", "float4"},
        InferenceCase{"call_without_name_takes_its_operand", R"({"type": "call", "children": [)" VAR(1) "]}", "float"},
        InferenceCase{"assignment", R"({"type": "=", "children": [)" VAR(0) "," VAR(1) "]}", "float3"},
        InferenceCase{"value_type_trimmed", R"({"type": "value", "index": 0})", "float2"},
        InferenceCase{"value_index_past_the_table", R"({"type": "value", "index": 1})", "float4"},
        InferenceCase{"value_without_index", R"({"type": "value"})", "float4"},
        InferenceCase{"variable_index_past_the_table", R"({"type": "variable", "index": 9})", "float4"}),
    jtf::testing::name_from(&InferenceCase::label));

// Unknown types such as half share float4's rank of 4, and leading spaces are trimmed first, so
// float1 ranks 1, just above bool's 0.
TEST(TypeRank, OrdersKnownTypesAndRanksTheRestWithFloat4) {
  EXPECT_EQ(hlsl_type_rank("bool"), 0);
  EXPECT_EQ(hlsl_type_rank(" float1"), 1);
  EXPECT_EQ(hlsl_type_rank("float3"), 3);
  EXPECT_EQ(hlsl_type_rank("half"), 4);
  EXPECT_EQ(hlsl_type_rank("float4x4"), 6);
}

}  // namespace
}  // namespace kesto
