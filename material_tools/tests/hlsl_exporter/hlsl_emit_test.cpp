/*
 * Checks the HLSL text built from pieces of a material AST: float and vector literals, zero values
 * for each type, identifier sanitising, single expression nodes resolved against shared name and
 * value tables, and whole stage functions. The expression and stage tests read one static context
 * built by emit_context, and the V and VAL macros refer to the indices of its tables. Each failure
 * is checked for both its ToolErrorKind and its exact message. A failing input must report the
 * first bad node met in child order.
 */
#include "hlsl_exporter/hlsl_emit.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "hlsl_test_support.h"
#include "json_text_files/case_names.h"
#include "json_text_files/json.h"

namespace kesto {
namespace {

using testing::context_from;
using jtf::testing::parse_or_fail;
using testing::node;

TEST(FormatFloatLiteral, PlainDecimalCorrectlyRounded) {
  struct Case {
    double value;
    const char* text;
  };
  // Values too small to reach the eighth digit round to zero but keep their sign, so -1e-9 and
  // -1e-17 both print -0.0, the same as -0.0 itself.
  for (const Case& c : {
           Case{2.0, "2.0"},
           Case{-3.0, "-3.0"},
           Case{1e20, "100000000000000000000.0"},
           Case{1e23, "99999999999999991611392.0"},
           Case{18446744073709551615.0, "18446744073709551616.0"},
           Case{0.5, "0.5"},
           Case{0.1, "0.1"},
           Case{1.0 / 3.0, "0.33333333"},
           Case{2.123456789, "2.12345679"},
           Case{0.001953125, "0.00195312"},  // an exact tie rounds to the even digit
           Case{0.005859375, "0.00585938"},  // ... upwards when that digit is even
           Case{1e-9, "0.0"},
           Case{-1e-9, "-0.0"},
           Case{1e-17, "0.0"},
           Case{-1e-17, "-0.0"},
           Case{-0.0, "-0.0"},
           Case{3.0000000001, "3.0"},
           Case{-2.75, "-2.75"},
           Case{1.0 + std::ldexp(1.0, -52), "1.0"},
       }) {
    EXPECT_EQ(format_float_literal(c.value), c.text) << c.value;
  }
}

// The third argument is the component count. Extra array elements are dropped, missing elements
// and non-numbers become 0.0, and a non-array such as null gives all zeros.
TEST(VectorLiteral, PadsTruncatesAndZeroesNonNumbers) {
  EXPECT_EQ(vector_literal("float3", parse_or_fail("[1, 2, 3, 4]"), 3), "float3(1.0, 2.0, 3.0)");
  EXPECT_EQ(vector_literal("float3", parse_or_fail(R"([1, "x", 2])"), 3), "float3(1.0, 0.0, 2.0)");
  EXPECT_EQ(vector_literal("float3", parse_or_fail("[1, 2]"), 3), "float3(1.0, 2.0, 0.0)");
  EXPECT_EQ(vector_literal("float4", parse_or_fail("null"), 4), "float4(0.0, 0.0, 0.0, 0.0)");
  EXPECT_EQ(vector_literal("float2", parse_or_fail("[-1, 0.25]"), 2), "float2(-1.0, 0.25)");
}

// Type names are trimmed first, and float1 counts as a scalar float. Vectors get a constructor of
// zeros and matrices get a cast of 0. A type not covered here, such as half4, falls back to the
// scalar 0.0.
TEST(DefaultValueLiteral, ZeroOfEveryKnownType) {
  EXPECT_EQ(default_value_literal("bool"), "false");
  EXPECT_EQ(default_value_literal(" float1 "), "0.0");
  EXPECT_EQ(default_value_literal("float3"), "float3(0.0, 0.0, 0.0)");
  EXPECT_EQ(default_value_literal("float3x3"), "(float3x3)0");
  EXPECT_EQ(default_value_literal("float4x4"), "(float4x4)0");
  EXPECT_EQ(default_value_literal("half4"), "0.0");
}

// Each character other than a letter, digit or '_' becomes one '_'. A leading digit is replaced
// rather than prefixed, so '9lives' gives '_lives'. An empty name gets '_material_symbol'. A
// multi-byte UTF-8 character counts as one character and so yields a single '_'.
TEST(SanitizeHlslIdentifier, OneOutputCharacterPerInputCharacter) {
  struct Case {
    const char* name;
    const char* identifier;
  };
  for (const Case& c : {Case{"", "_material_symbol"}, Case{"9lives", "_lives"}, Case{"my var-1.x", "my_var_1_x"},
                        Case{"_ok9", "_ok9"}, Case{"Bloom Pass", "Bloom_Pass"}, Case{"\xC3\xA9t\xC3\xA9", "_t_"},
                        Case{"a\xE2\x82\xAC" "b\xF0\x9F\x98\x80", "a_b_"}, Case{"\xE6\x97\xA5", "_"}}) {
    EXPECT_EQ(sanitize_hlsl_identifier(c.name), c.identifier) << c.name;
  }
}

// Tables shared by the expression tests.
const HlslMaterialContext& emit_context() {
  // Built on first use and shared by every test below. The value cases use ValueTable indices 0-10
  // and the variable cases use NameTable indices 0-8, so 11 and 9 are the first out-of-range
  // indices.
  static const HlslMaterialContext context = context_from(R"({
      "NameTable": [
        {"type": "float2", "name": "built_in_MSP_UV0.xy"}, {"type": "float3", "name": "built_in_SMP_BaseColor"},
        {"type": "float", "name": "built_in_MSP_"}, {"type": "float", "name": "built_in_X"},
        {"type": "float", "name": "my var[2]"}, {"type": "float", "name": ""}, {"type": "float", "name": "a"},
        {"type": "float", "name": "b"}, {"type": "float", "name": "c"}],
      "ValueTable": [
        {"type": "float", "value": 2}, {"type": "float", "value": 0.1}, {"type": "float", "value": "x"},
        {"type": " float1 ", "value": 1.5}, {"type": "bool", "value": true}, {"type": "bool", "value": 1},
        {"type": "float3", "value": [1, 2, 3, 4]}, {"type": "int", "value": 3}, {"type": "half", "value": "a\"b"},
        {"type": "float4x4", "value": [1, 2.5, null]}, {"type": "float", "value": -0.0}],
      "MaterialSurfaceArray": []})");
  return context;
}

// label names the test instance, node holds the JSON of one AST node, and text is the exact HLSL
// expected.
struct ExpressionCase {
  const char* label;
  const char* node;
  const char* text;
};
// Test names in CTest show the case, not its bytes.
void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.label; }

class ExpressionTest : public ::testing::TestWithParam<ExpressionCase> {};

// Each case emits one node against the shared context. has_value must hold before the text is
// compared, and the error message is printed when it does not.
TEST_P(ExpressionTest, EmitsTheExpectedText) {
  const auto emitted = emit_hlsl_expression(emit_context(), node(GetParam().node));
  ASSERT_TRUE(emitted.has_value()) << emitted.error().message;
  EXPECT_EQ(*emitted, GetParam().text);
}

// The index is stringised and joined to the JSON text by literal concatenation, so V(6) reads as a
// variable node with index 6, the name 'a'.
#define V(i) R"({"type": "variable", "index": )" #i "}"
#define VAL(i) R"({"type": "value", "index": )" #i "}"

// Values: only a JSON true prints true, float types go through the float rules, and other types
// such as int, half or float4x4 print their compact JSON. Variables: built_in_MSP_ becomes
// inputs., built_in_SMP_ becomes surface., other names are sanitised, and any index or swizzle
// suffix is kept. Operators are parenthesised and join all their children, a two-child ?: prints
// as a ?: b, and an operator without children gives 0.0. A call with an empty name prints a
// bracketed list, or 0.0 when it has no arguments.
INSTANTIATE_TEST_SUITE_P(
    Nodes, ExpressionTest,
    ::testing::Values(
        ExpressionCase{"float_whole", VAL(0), "2.0"}, ExpressionCase{"float_fraction", VAL(1), "0.1"},
        ExpressionCase{"float_not_number", VAL(2), "0.0"}, ExpressionCase{"float1_trimmed", VAL(3), "1.5"},
        ExpressionCase{"bool_true", VAL(4), "true"}, ExpressionCase{"bool_from_number", VAL(5), "false"},
        ExpressionCase{"vector_truncated", VAL(6), "float3(1.0, 2.0, 3.0)"},
        ExpressionCase{"other_type_as_json", VAL(7), "3"},
        ExpressionCase{"string_as_json", VAL(8), R"("a\"b")"},
        ExpressionCase{"matrix_as_json", VAL(9), "[1,2.5,null]"},
        ExpressionCase{"negative_zero", VAL(10), "-0.0"},
        ExpressionCase{"input_member", V(0), "inputs.MSP_UV0.xy"},
        ExpressionCase{"surface_member", V(1), "surface.SMP_BaseColor"},
        ExpressionCase{"bare_input_prefix", V(2), "inputs.MSP_"},
        ExpressionCase{"other_builtin_prefix", V(3), "built_in_X"},
        ExpressionCase{"sanitised_base_kept_suffix", V(4), "my_var[2]"},
        ExpressionCase{"empty_name", V(5), "_material_symbol"},
        ExpressionCase{"unary", R"({"type": "-", "children": [)" V(6) "]}", "(-a)"},
        ExpressionCase{"binary", R"({"type": "==", "children": [)" V(6) "," V(7) "]}", "(a == b)"},
        ExpressionCase{"inner_assignment", R"({"type": "=", "children": [)" V(6) "," V(7) "]}", "(a = b)"},
        ExpressionCase{"conditional", R"({"type": "?:", "children": [)" V(8) "," V(6) "," V(7) "]}", "(c ? a : b)"},
        ExpressionCase{"conditional_two", R"({"type": "?:", "children": [)" V(6) "," V(7) "]}", "(a ?: b)"},
        ExpressionCase{"chain", R"({"type": "&&", "children": [)" V(6) "," V(7) "," V(8) "]}", "(a && b && c)"},
        ExpressionCase{"operator_no_operands", R"({"type": "+", "children": []})", "0.0"},
        ExpressionCase{"operator_absent_operands", R"({"type": "+"})", "0.0"},
        ExpressionCase{"call", R"({"type": "call", "name": "tex2D", "children": [)" V(6) "," V(0) "]}",
                       "tex2D(a, inputs.MSP_UV0.xy)"},
        ExpressionCase{"call_no_args", R"({"type": "call", "name": "f"})", "f()"},
        ExpressionCase{"nameless_call", R"({"type": "call", "name": "", "children": [)" V(6) "," V(7) "]}", "(a, b)"},
        ExpressionCase{"nameless_call_no_args", R"({"type": "call"})", "0.0"},
        ExpressionCase{"nested", R"({"type": "*", "children": [{"type": "+", "children": [)" V(6) "," VAL(0) "]}," V(7) "]}",
                       "((a + 2.0) * b)"}),
    jtf::testing::name_from(&ExpressionCase::label));

// node holds the bad input, and message is the exact text expected in the InvalidInput error.
struct EmitFailure {
  const char* node;
  const char* message;
};

// Children are emitted in order and the first error stops the walk. In the call case the variable
// without an index comes before the value without an index, so its message wins; the ?: case swaps
// the two.
TEST(EmitHlslExpression, ReportsTheFirstFaultyNode) {
  for (const EmitFailure& c : {
           EmitFailure{R"({"type": "value"})", "value node is missing index"},
           EmitFailure{R"({"type": "value", "index": 11})", "value table index out of range: 11"},
           EmitFailure{R"({"type": "variable"})", "variable node is missing index"},
           EmitFailure{R"({"type": "variable", "index": 9})", "name table index out of range: 9"},
           EmitFailure{R"({"type": "call", "name": "f", "children": [)" V(6) R"(, {"type": "variable"}, {"type": "value"}]})",
                       "variable node is missing index"},
           EmitFailure{R"({"type": "?:", "children": [)" V(6) R"(, {"type": "value"}, {"type": "variable"}]})",
                       "value node is missing index"},
       }) {
    const auto emitted = emit_hlsl_expression(emit_context(), node(c.node));
    ASSERT_FALSE(emitted.has_value()) << c.node;
    EXPECT_EQ(emitted.error().kind, ToolErrorKind::InvalidInput);
    EXPECT_EQ(emitted.error().message, c.message);
  }
}

// With no statements and no locals, the body holds only a placeholder comment. The signature takes
// the given inputs struct and an inout surface state.
TEST(EmitStageFunction, EmptyStageGetsThePlaceholderLine) {
  const auto text = emit_stage_function(emit_context(), "VS_P", "MaterialVertexInputs", {}, StageAnalysis{});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "void VS_P(MaterialVertexInputs inputs, inout MaterialSurfaceState surface)\n"
            "{\n"
            "    // No custom material-surface statements for this stage.\n"
            "}");
}

// Locals are declared in the order given, each typed from the name table by its base name, so
// 'Out' takes float3 from 'Out.rgb'. A name missing from the table, such as 'Unknown 1', gets
// float4 and a sanitised identifier. A top-level assignment prints without the parentheses a
// nested '=' gets.
TEST(EmitStageFunction, DeclaresLocalsThenStatements) {
  const auto context = context_from(R"({"NameTable": [
      {"type": "float3", "name": "Out.rgb"}, {"type": "float3x3", "name": "M"}, {"type": "half", "name": "H"},
      {"type": "float", "name": "a"}], "ValueTable": [], "MaterialSurfaceArray": []})");
  StageAnalysis analysis;
  analysis.locals = {"H", "M", "Out", "Unknown 1"};
  const std::vector<AstNode> statements = {
      node(R"({"type": "=", "children": [{"type": "variable", "index": 0}, {"type": "variable", "index": 3}]})"),
      node(R"({"type": "call", "name": "clip", "children": [{"type": "variable", "index": 3}]})"),
  };
  const auto with_statements = emit_stage_function(context, "PS_P", "MaterialPixelInputs", statements, analysis);
  ASSERT_TRUE(with_statements.has_value()) << with_statements.error().message;
  EXPECT_EQ(*with_statements,
            "void PS_P(MaterialPixelInputs inputs, inout MaterialSurfaceState surface)\n"
            "{\n"
            "    half H = 0.0;\n"
            "    float3x3 M = (float3x3)0;\n"
            "    float3 Out = float3(0.0, 0.0, 0.0);\n"
            "    float4 Unknown_1 = float4(0.0, 0.0, 0.0, 0.0);\n"
            "\n"
            "    Out.rgb = a;\n"
            "    clip(a);\n"
            "}");

  // A blank line separates locals from statements only when both are present.
  const auto locals_only = emit_stage_function(context, "PS_P", "MaterialPixelInputs", {}, analysis);
  ASSERT_TRUE(locals_only.has_value());
  EXPECT_EQ(locals_only->find("\n\n"), std::string::npos) << "no empty line without statements";

  // Without locals, the statements follow the opening brace directly.
  const auto statements_only = emit_stage_function(context, "PS_P", "MaterialPixelInputs", statements, {});
  ASSERT_TRUE(statements_only.has_value());
  EXPECT_EQ(*statements_only,
            "void PS_P(MaterialPixelInputs inputs, inout MaterialSurfaceState surface)\n{\n    Out.rgb = a;\n"
            "    clip(a);\n}");
}

// The leading 'ok' call emits without error, yet a malformed assignment after it fails the whole
// stage. A missing children key and a wrong child count give different messages. An assignment
// with the right shape still reports its first bad child.
TEST(EmitStageFunction, AssignmentShapeErrorsFailTheWholeStage) {
  struct Case {
    const char* statement;
    const char* message;
  };
  for (const Case& c : {
           Case{R"({"type": "="})", "assignment node is missing children"},
           Case{R"({"type": "=", "children": []})", "assignment node does not have exactly 2 children"},
           Case{R"({"type": "=", "children": [)" V(6) "]}", "assignment node does not have exactly 2 children"},
           Case{R"({"type": "=", "children": [)" V(6) "," V(7) "," V(8) "]}",
                "assignment node does not have exactly 2 children"},
           Case{R"({"type": "=", "children": [{"type": "variable"}, {"type": "value"}]})",
                "variable node is missing index"},
       }) {
    const std::vector<AstNode> statements = {node(R"({"type": "call", "name": "ok"})"), node(c.statement)};
    const auto text = emit_stage_function(emit_context(), "E", "I", statements, {});
    ASSERT_FALSE(text.has_value()) << c.statement;
    EXPECT_EQ(text.error().message, c.message);
  }
}

}  // namespace
}  // namespace kesto
