/*
 * Tests read_material_ast, which takes a parsed template root, finds Shader.MaterialSurface.AST
 * and turns it into an AstRoot. An AstRoot holds a name table, a value table and render passes of
 * AstNode trees; on failure, the reader returns an InvalidInput error naming the first problem.
 * The failure cases pin exact messages, and the success cases check both object and array record
 * forms and that values and optional fields keep their exact shape. The second half drives the
 * read-ahead path: ast_text_member_reader fills an optional AstRoot while
 * parse_json_reading_member parses the text. That result is kept in a TemplateWithAst for
 * take_material_ast, and each case must give what reading the parsed document alone gives.
 */
#include "hlsl_exporter/ast_payload.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "hlsl_exporter/ast_text_reader.h"
#include "hlsl_exporter/template_ast_loader.h"
#include "hlsl_test_support.h"
#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/member_reader.h"

namespace kesto {
namespace {

using jtf::testing::parse_or_fail;

// One failing payload. root is the JSON text of the whole template, and message is the exact error
// text expected.
struct PayloadFailure {
  const char* label;
  const char* root;
  const char* message;
};
// Test names in CTest show the case, not its bytes.
void PrintTo(const PayloadFailure& c, std::ostream* os) { *os << c.label; }

class PayloadFailureTest : public ::testing::TestWithParam<PayloadFailure> {};

// Every failure must be reported as InvalidInput, with exactly the case's message.
TEST_P(PayloadFailureTest, ReportsTheFirstProblem) {
  const auto& c = GetParam();
  const auto result = read_material_ast(parse_or_fail(c.root));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ToolErrorKind::InvalidInput);
  EXPECT_EQ(result.error().message, c.message);
}

// AST_AT places its argument as the value of Shader.MaterialSurface.AST by adjacent-literal
// concatenation, so the argument must be a string literal.
#define AST_AT(ast) R"({"Shader": {"MaterialSurface": {"AST": )" ast "}}}"
// WITH_NODE makes its argument the only vertex statement of a single pass "P", with empty tables
// and no pixel statements.
#define WITH_NODE(node) \
  AST_AT(R"({"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": [{"RenderPass": "P", "VsCustomMaterialSurface": [)" node R"(], "PsCustomMaterialSurface": []}]})")

// Key lookup is case-exact, so "shader" and "Ast" count as missing. A member of the wrong kind,
// such as a string or an array, gets the same "missing" message as an absent one.
INSTANTIATE_TEST_SUITE_P(
    Location, PayloadFailureTest,
    ::testing::Values(
        PayloadFailure{"root_array", "[]", ".mtp root is not an object"},
        PayloadFailure{"no_shader", R"({"shader": {}})", ".mtp Shader payload is missing"},
        PayloadFailure{"shader_string", R"({"Shader": "x"})", ".mtp Shader payload is missing"},
        PayloadFailure{"empty_shader", R"({"Shader": {}})", ".mtp Shader.MaterialSurface payload is missing"},
        PayloadFailure{"surface_array", R"({"Shader": {"MaterialSurface": []}})",
                       ".mtp Shader.MaterialSurface payload is missing"},
        PayloadFailure{"ast_wrong_case", R"({"Shader": {"MaterialSurface": {"Ast": {}}}})",
                       ".mtp Shader.MaterialSurface.AST payload is missing"}),
    jtf::testing::name_from(&PayloadFailure::label));

// An empty object reports NameTable first, and with NameTable present, ValueTable comes next. In
// keys_in_byte_order, both NameTable and MaterialSurfaceArray are wrong, but the message names
// integer 5: MaterialSurfaceArray, which sorts first by bytes, is checked first. An AstRoot may be
// an array of 3 elements; an AstNode array needs 5, and longer arrays get a different message. An
// index must be a non-negative integer: 2.0 is rejected as floating point, and "2" as a string. A
// bad value deep inside children still fails the whole read.
INSTANTIATE_TEST_SUITE_P(
    Records, PayloadFailureTest,
    ::testing::Values(
        PayloadFailure{"ast_as_text", AST_AT(R"("{\"NameTable\": []}")"),
                       R"(parse material AST: invalid type: string "{\"NameTable\": []}", expected struct AstRoot)"},
        PayloadFailure{"ast_null", AST_AT("null"), "parse material AST: invalid type: null, expected struct AstRoot"},
        PayloadFailure{"ast_empty_object", AST_AT("{}"), "parse material AST: missing field `NameTable`"},
        PayloadFailure{"ast_empty_array", AST_AT("[]"),
                       "parse material AST: invalid length 0, expected struct AstRoot with 3 elements"},
        PayloadFailure{"first_missing_in_declared_order", AST_AT(R"({"NameTable": []})"),
                       "parse material AST: missing field `ValueTable`"},
        PayloadFailure{"keys_in_byte_order", AST_AT(R"({"NameTable": "x", "MaterialSurfaceArray": 5})"),
                       "parse material AST: invalid type: integer `5`, expected a sequence"},
        PayloadFailure{"name_entry_type_not_text", AST_AT(R"({"NameTable": [[1, "a"]], "ValueTable": [], "MaterialSurfaceArray": []})"),
                       "parse material AST: invalid type: integer `1`, expected a string"},
        PayloadFailure{"value_missing", AST_AT(R"({"NameTable": [], "ValueTable": [{"type": "float"}], "MaterialSurfaceArray": []})"),
                       "parse material AST: missing field `value`"},
        PayloadFailure{"vs_null", AST_AT(R"({"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": [{"RenderPass": "P", "VsCustomMaterialSurface": null, "PsCustomMaterialSurface": []}]})"),
                       "parse material AST: invalid type: null, expected a sequence"},
        PayloadFailure{"index_negative", WITH_NODE(R"({"type": "value", "index": -1})"),
                       "parse material AST: invalid value: integer `-1`, expected usize"},
        PayloadFailure{"index_float", WITH_NODE(R"({"type": "value", "index": 2.0})"),
                       "parse material AST: invalid type: floating point `2.0`, expected usize"},
        PayloadFailure{"index_text", WITH_NODE(R"({"type": "value", "index": "2"})"),
                       R"(parse material AST: invalid type: string "2", expected usize)"},
        PayloadFailure{"node_short_array", WITH_NODE(R"(["value", 0])"),
                       "parse material AST: invalid length 2, expected struct AstNode with 5 elements"},
        PayloadFailure{"node_long_array", WITH_NODE(R"(["value", 0, null, null, null, 1])"),
                       "parse material AST: invalid length 6, expected fewer elements in array"},
        PayloadFailure{"node_without_type", WITH_NODE(R"({"index": 0})"), "parse material AST: missing field `type`"},
        PayloadFailure{"node_number", WITH_NODE("7"),
                       "parse material AST: invalid type: integer `7`, expected struct AstNode"},
        PayloadFailure{"deep_child_fault", WITH_NODE(R"({"type": "=", "children": [{"type": "x", "children": [{"type": true}]}]})"),
                       "parse material AST: invalid type: boolean `true`, expected a string"}),
    jtf::testing::name_from(&PayloadFailure::label));

TEST(ReadMaterialAst, ReadsBothRecordFormsAndKeepsValuesExactly) {
  // Object and array record forms are mixed in one payload, and unknown members such as "Unknown"
  // and "extra" are ignored.
  const jtf::Json root = parse_or_fail(AST_AT(R"({
      "Unknown": {"anything": [1, 2]},
      "NameTable": [{"type": "float", "name": "A"}, ["float3", "B.rgb"]],
      "ValueTable": [{"type": "int", "value": 18446744073709551615}, ["bool", null]],
      "MaterialSurfaceArray": [["Forward", [["value", 0, null, null, null]], [
        {"type": "call", "name": "f", "funcbody": "", "children": [], "extra": {"x": 1}},
        {"type": "variable", "index": null}
      ]]]})"));
  const auto read = read_material_ast(root);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  // The result points at the MaterialSurface object inside root, so root must outlive it.
  EXPECT_EQ(read->material_surface, &root["Shader"]["MaterialSurface"]);
  const AstRoot& ast = read->ast;
  ASSERT_EQ(ast.name_table.size(), 2u);
  EXPECT_EQ(ast.name_table[1].name, "B.rgb");
  EXPECT_TRUE(ast.value_table[0].value.is_number_unsigned());
  // The largest uint64 value is kept as an unsigned integer, with no conversion to floating point.
  EXPECT_EQ(ast.value_table[0].value.get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_TRUE(ast.value_table[1].value.is_null());
  ASSERT_EQ(ast.render_passes.size(), 1u);
  const AstRenderPass& pass = ast.render_passes[0];
  EXPECT_EQ(pass.render_pass, "Forward");
  ASSERT_EQ(pass.vs_statements.size(), 1u);
  EXPECT_EQ(pass.vs_statements[0].type, "value");
  EXPECT_EQ(pass.vs_statements[0].index, 0u);
  // In the array form ["value", 0, null, null, null], the null slots leave children absent and
  // name a null pointer.
  EXPECT_FALSE(pass.vs_statements[0].children.has_value());
  EXPECT_EQ(pass.vs_statements[0].name, nullptr);
  const AstNode& call = pass.ps_statements[0];
  ASSERT_NE(call.name, nullptr);
  EXPECT_EQ(*call.name, "f");
  // A present but empty funcbody is kept as an empty string, not a null pointer.
  ASSERT_NE(call.funcbody, nullptr) << "an empty text is not absent";
  EXPECT_EQ(*call.funcbody, "");
  ASSERT_TRUE(call.children.has_value()) << "an empty list is not absent";
  EXPECT_TRUE(call.children->empty());
  // "index": null reads as no index at all.
  EXPECT_FALSE(pass.ps_statements[1].index.has_value());
}

// A large payload: every node in its place, and the first failing pass
// decides the message.
TEST(ReadMaterialAst, LargePayloadsKeepEveryNodeInPlace) {
  // Builds one pass of 3000 variable nodes indexed 0 to 2999, followed by last_node, plus one
  // pixel "+" node whose child is value 1.
  auto pass = [](std::string_view name, std::string_view last_node) {
    std::string statements = "[";
    for (int i = 0; i < 3000; ++i) statements += R"({"type": "variable", "index": )" + std::to_string(i) + "}, ";
    statements += std::string(last_node) + "]";
    return R"({"RenderPass": ")" + std::string(name) + R"(", "VsCustomMaterialSurface": )" + statements +
           R"(, "PsCustomMaterialSurface": [{"type": "+", "children": [{"type": "value", "index": 1}]}]})";
  };
  // Joins the passes with ", " and wraps them into a complete template text.
  auto payload = [](const std::vector<std::string>& passes) {
    std::string list;
    for (const auto& p : passes) list += (list.empty() ? "" : ", ") + p;
    return R"({"Shader": {"MaterialSurface": {"AST": {"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": [)" +
           list + "]}}}}";
  };
  const std::string fine = R"({"type": "call", "name": "f", "children": [{"type": "value", "index": 7}]})";

  const jtf::Json good = parse_or_fail(payload({pass("A", fine), pass("B", fine), pass("C", fine)}));
  const auto read = read_material_ast(good);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  ASSERT_EQ(read->ast.render_passes.size(), 3u);
  for (const AstRenderPass& p : read->ast.render_passes) {
    // 3001 is the 3000 generated nodes plus last_node.
    ASSERT_EQ(p.vs_statements.size(), 3001u);
    EXPECT_EQ(p.vs_statements[2999].index, 2999u);
    const AstNode& call = p.vs_statements[3000];
    ASSERT_TRUE(call.children.has_value());
    ASSERT_EQ(call.children->size(), 1u);
    EXPECT_EQ((*call.children)[0].index, 7u);
    EXPECT_EQ((*p.ps_statements[0].children)[0].index, 1u);
  }
  EXPECT_EQ(read->ast.render_passes[2].render_pass, "C");

  // Pass B has a string index and pass C a boolean type. The message is B's, so passes are read in
  // order and the first failure ends the read.
  const jtf::Json bad = parse_or_fail(payload(
      {pass("A", fine), pass("B", R"({"type": "value", "index": "1"})"), pass("C", R"({"type": false})")}));
  const auto failed = read_material_ast(bad);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, R"(parse material AST: invalid type: string "1", expected usize)");
}

// ---- The payload read straight from the template's text

// The records written out, so that two readings compare as texts.
void describe(const AstNode& node, std::string& out) {
  // Writes a node as "(type #index name=… body=… [children])". Name and body are JSON-quoted so an
  // empty text still shows, and absent fields are left out. For example, a value node with index 2
  // and no children prints "(value #2)".
  out += "(" + std::string(node.type);
  if (node.index) out += " #" + std::to_string(*node.index);
  if (node.name) out += " name=" + jtf::write_compact(jtf::Json(*node.name));
  if (node.funcbody) out += " body=" + jtf::write_compact(jtf::Json(*node.funcbody));
  if (node.children) {
    out += " [";
    for (const AstNode& child : *node.children) describe(child, out);
    out += "]";
  }
  out += ")";
}

// Writes one line per name entry and per value entry, then each pass's vertex and pixel
// statements. Two readings that give equal text therefore hold equal records.
std::string describe(const AstRoot& ast) {
  std::string out;
  for (const auto& entry : ast.name_table) out += "name " + entry.type + " " + entry.name + "\n";
  for (const auto& entry : ast.value_table) out += "value " + entry.type + " " + jtf::write_compact(entry.value) + "\n";
  for (const auto& pass : ast.render_passes) {
    out += "pass " + pass.render_pass + "\n vs ";
    for (const AstNode& node : pass.vs_statements) describe(node, out);
    out += "\n ps ";
    for (const AstNode& node : pass.ps_statements) describe(node, out);
    out += "\n";
  }
  return out;
}

struct Reading {
  // outcome holds either the described records or the error message. read_ahead tells whether the
  // member reader filled its AstRoot.
  std::string outcome;  // the records described, or the message
  bool read_ahead = false;
};

// The template read as the exporter reads it (its payload offered to the
// text reader), or with `ahead` false as a document alone.
Reading read_payload_of(std::string_view text, bool ahead) {
  // The deque is static, so kept templates live for the whole run. emplace_back on a deque leaves
  // earlier elements in place, so pointers into earlier documents stay valid.
  static std::deque<TemplateWithAst> templates;  // nodes read from a document point into it
  std::optional<AstRoot> read_ahead;
  const jtf::MemberReader reader = ast_text_member_reader(read_ahead);
  // With ahead set, the member reader sees the payload while the text is parsed. Otherwise the
  // text goes through plain parse_json.
  auto parsed = ahead ? jtf::parse_json_reading_member(text, reader) : jtf::parse_json(text);
  Reading reading;
  // This is recorded before read_ahead is moved into the kept template.
  reading.read_ahead = read_ahead.has_value();
  // A parse failure makes the displayed error the outcome, so both modes must fail with the same
  // text.
  if (!parsed) {
    reading.outcome = parsed.error().display();
    return reading;
  }
  // The read-ahead AstRoot is stored beside the loaded root, so take_material_ast can use it
  // instead of walking the document.
  TemplateWithAst& kept = templates.emplace_back(TemplateWithAst{{}, std::move(read_ahead)});
  kept.loaded.root = std::move(*parsed);
  // The ahead path reads through take_material_ast on the kept template. The plain path reads the
  // root alone.
  const auto read = ahead ? take_material_ast(kept) : read_material_ast(kept.loaded.root);
  reading.outcome = read ? describe(read->ast) : read.error().message;
  return reading;
}

struct AheadCase {
  const char* label;
  std::string text;
  bool read_ahead;  // whether the payload's reader takes it, or leaves it to the document
};
void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.label; }

class PayloadReadAheadTest : public ::testing::TestWithParam<AheadCase> {};

// Read straight from the text, the payload gives exactly what the document
// gives: the same records, or the same message.
TEST_P(PayloadReadAheadTest, GivesWhatTheDocumentGives) {
  // Both modes must give the same outcome, and whether the member reader kept the payload must
  // match the row.
  const AheadCase& c = GetParam();
  const Reading ahead = read_payload_of(c.text, true);
  EXPECT_EQ(ahead.outcome, read_payload_of(c.text, false).outcome);
  EXPECT_EQ(ahead.read_ahead, c.read_ahead);
}

// WITH_PASS places its argument as the whole vertex statement list of pass "P", so it may hold
// several nodes or none.
#define WITH_PASS(vs) \
  AST_AT(R"({"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": [{"RenderPass": "P", "VsCustomMaterialSurface": [)" vs R"(], "PsCustomMaterialSurface": []}]})")

// A hundred node types, each met twice: more than the reader keeps once.
std::string many_types() {
  // Two rounds of nodes typed t0 to t99, so each of the hundred types appears twice.
  std::string nodes;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 100; ++i) nodes += (nodes.empty() ? "" : ", ") + std::string(R"({"type": "t)") + std::to_string(i) + "\"}";
  }
  const std::string empty_pass = WITH_PASS("");
  // 28 is the length of "\"VsCustomMaterialSurface\": [", so list is the position just after the
  // opening bracket, and the nodes are spliced in there.
  const std::size_t list = empty_pass.find("\"VsCustomMaterialSurface\": [") + 28;
  return empty_pass.substr(0, list) + nodes + empty_pass.substr(list);
}

// every_field mixes escapes, unknown members, a repeated index key, null optional fields and
// nested values, and the reader must take all of them. In error_after_the_payload, the payload is
// read ahead, yet the later trailing comma still fails the whole parse with the same message. In
// a_later_shader_wins, the reader has already taken the first payload, yet both readings must
// still agree.
INSTANTIATE_TEST_SUITE_P(
    Usual, PayloadReadAheadTest,
    ::testing::Values(
        AheadCase{"every_field", AST_AT(R"({
            "Extra": {"x": [1, {"y": null}]},
            "NameTable": [{"type": "float", "name": "A", "note": [1]}, {"name": "B.rgb", "type": "float3"}],
            "ValueTable": [{"type": "int", "value": 18446744073709551615}, {"type": "f", "value": -1.5e3},
                           {"type": "v", "value": [1, "a", {"b": null}]}, {"type": "n", "value": null}],
            "MaterialSurfaceArray": [
              {"RenderPass": "Fo\u0072ward", "VsCustomMaterialSurface": [
                 {"type": "=", "children": [{"type": "variable", "index": 0}, {"type": "value", "index": 2}]}],
               "PsCustomMaterialSurface": [
                 {"type": "call", "name": "f", "funcbody": "float4 r = 1;\r\nreturn r;\t\u00e9", "children": []},
                 {"type": "c\u0061ll", "name": null, "funcbody": null, "children": null, "index": null},
                 {"index": 7, "type": "variable", "extra": {"deep": [[1]]}, "index": 9}],
               "Note": "x"}]})"),
                  true},
        AheadCase{"empty_tables", AST_AT(R"({"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": []})"), true},
        AheadCase{"large_and_small_indices", WITH_PASS(R"({"type": "value", "index": 0}, {"type": "value", "index": 1234567890123456789},
                                                   {"type": "value", "index": 18446744073709551615})"),
                  true},
        AheadCase{"spaced_out", "{\"Shader\":{\"MaterialSurface\":{\"AST\" :\n\t{ \"NameTable\" : [ ] ,\r\n \"ValueTable\":[],"
                                "\"MaterialSurfaceArray\":[ {\"RenderPass\":\"P\",\"VsCustomMaterialSurface\":[ { \"type\" : \"x\" } ] ,"
                                "\"PsCustomMaterialSurface\":[]} ] } }}}",
                  true},
        AheadCase{"repeated_keys_last_counts", WITH_PASS(R"({"type": "a", "type": "b", "children": [], "children": null, "name": "n", "name": null})"), true},
        AheadCase{"many_types", many_types(), true},
        AheadCase{"error_after_the_payload", R"({"Shader": {"MaterialSurface": {"AST": {"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": []}, "X": [1,]}}})", true},
        AheadCase{"a_later_shader_wins", R"({"Shader": {"MaterialSurface": {"AST": {"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": []}}}, "Shader": {"MaterialSurface": {}}})", true}),
    jtf::testing::name_from(&AheadCase::label));

// The reader declines these, leaving read_ahead false: array-form nodes, escaped keys, indices
// that are not plain non-negative integers within 64 bits, members of the wrong kind, a repeated
// key whose earlier value is bad, syntax errors, and an AST that is not an object with all three
// tables. The plain reading then decides the outcome, and both must match.
INSTANTIATE_TEST_SUITE_P(
    LeftToTheDocument, PayloadReadAheadTest,
    ::testing::Values(
        AheadCase{"node_as_array", WITH_PASS(R"(["value", 0, null, null, null])"), false},
        AheadCase{"escaped_key", WITH_PASS(R"({"t\u0079pe": "value"})"), false},
        AheadCase{"index_float", WITH_PASS(R"({"type": "value", "index": 2.0})"), false},
        AheadCase{"index_exponent", WITH_PASS(R"({"type": "value", "index": 2e0})"), false},
        AheadCase{"index_negative", WITH_PASS(R"({"type": "value", "index": -1})"), false},
        AheadCase{"index_leading_zero", WITH_PASS(R"({"type": "value", "index": 01})"), false},
        AheadCase{"index_too_large", WITH_PASS(R"({"type": "value", "index": 18446744073709551616})"), false},
        AheadCase{"index_text", WITH_PASS(R"({"type": "value", "index": "1"})"), false},
        AheadCase{"name_number", WITH_PASS(R"({"type": "call", "name": 1})"), false},
        AheadCase{"children_object", WITH_PASS(R"({"type": "call", "children": {}})"), false},
        AheadCase{"broken_null", WITH_PASS(R"({"type": "call", "children": nul})"), false},
        AheadCase{"type_missing", WITH_PASS(R"({"index": 1})"), false},
        AheadCase{"earlier_bad_key_later_good", WITH_PASS(R"({"type": 5, "type": "ok"})"), false},
        AheadCase{"trailing_comma_in_list", WITH_PASS(R"({"type": "a"},)"), false},
        AheadCase{"trailing_comma_in_node", WITH_PASS(R"({"type": "a",})"), false},
        AheadCase{"missing_colon", WITH_PASS(R"({"type" "a"})"), false},
        AheadCase{"control_character", WITH_PASS("{\"type\": \"a\tb\"}"), false},
        AheadCase{"invalid_utf8", WITH_PASS("{\"type\": \"a\xff\"}"), false},
        AheadCase{"table_missing", AST_AT(R"({"NameTable": [], "ValueTable": []})"), false},
        AheadCase{"ast_null", AST_AT("null"), false},
        AheadCase{"ast_array", AST_AT("[[], [], []]"), false},
        AheadCase{"cut_short", R"({"Shader": {"MaterialSurface": {"AST": {"NameTable": [)", false}),
    jtf::testing::name_from(&AheadCase::label));

TEST(PayloadReadAhead, KeepsTheNestingLimit) {
  // Children nested one level short of the limit, and to the limit.
  auto nested = [](std::size_t levels) {
    // nested(n) wraps a leaf in n levels of "children". At 59 levels the reader still takes the
    // payload, and the result matches the plain reading. At 60 levels the parse fails with a
    // recursion-limit message, and nothing has been kept.
    std::string node = R"({"type": "x"})";
    for (std::size_t i = 0; i < levels; ++i) node = R"({"type": "x", "children": [)" + node + "]}";
    return R"({"Shader": {"MaterialSurface": {"AST": {"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": [)"
           R"({"RenderPass": "P", "VsCustomMaterialSurface": [)" +
           node + R"(], "PsCustomMaterialSurface": []}]}}}})";
  };
  const Reading deepest = read_payload_of(nested(59), true);
  EXPECT_TRUE(deepest.read_ahead);
  EXPECT_EQ(deepest.outcome, read_payload_of(nested(59), false).outcome);
  const Reading too_deep = read_payload_of(nested(60), true);
  EXPECT_FALSE(too_deep.read_ahead);
  EXPECT_EQ(too_deep.outcome, "recursion limit exceeded at line 1 column 1769");
}

}  // namespace
}  // namespace kesto
