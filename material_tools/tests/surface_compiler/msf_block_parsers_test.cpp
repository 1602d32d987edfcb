/*
 * Tests the MSF block parsers: splitting key = value lines, reading tag blocks, turning
 * default-value literals into JSON, snake-casing render-state keys, and reading Properties, Groups
 * and shared-include blocks. Each test feeds literal text and compares the result with expected
 * maps, JSON values or structs, so the expectations document the parsing rules case by case.
 */
#include "surface_compiler/msf_block_parsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_text_files/json.h"

namespace kesto {
namespace {

using jtf::Json;

// Splits at the first '=' and trims both sides. Commas at the very end are all dropped, but "v, ,"
// keeps "v," because the space stops the removal before trimming. A line without '=', including a
// blank one, gives nullopt, while an empty key or value is kept.
TEST(SplitKeyValueLine, TrimsAndDropsTrailingCommas) {
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(split_key_value_line("  Key = \"a, b\" ,"), Pair("Key", "\"a, b\""));
  EXPECT_EQ(split_key_value_line("K = v,,"), Pair("K", "v"));
  EXPECT_EQ(split_key_value_line("K = v, ,"), Pair("K", "v,"));
  EXPECT_EQ(split_key_value_line("= v"), Pair("", "v"));
  EXPECT_EQ(split_key_value_line("K ="), Pair("K", ""));
  EXPECT_EQ(split_key_value_line("a = b = c"), Pair("a", "b = c"));
  EXPECT_EQ(split_key_value_line("no equals"), std::nullopt);
  EXPECT_EQ(split_key_value_line(" \t "), std::nullopt);
}

TEST(ParseMsfKeyValueBlock, LaterLinesReplaceAndQuotesAreStripped) {
  // The later ShadingModel wins, surrounding quotes are stripped while inner commas stay, the "//"
  // line, the "# note" tail and the line without '=' are ignored, and CRLF endings are accepted.
  const MsfTextMap tags = parse_msf_key_value_block(
      "ShadingModel = \"Phong\",\n"
      "Usage = \"a, b,\"\r\n"
      "// Hidden = 1\n"
      "ShadingModel = Unlit # note\n"
      "junk line\n"
      "Empty =");
  EXPECT_EQ(tags, (MsfTextMap{{"Empty", ""}, {"ShadingModel", "Unlit"}, {"Usage", "a, b,"}}));
}

struct LiteralCase {
  std::string text;
  Json expected;
};

TEST(ParseDefaultLiteral, KeepsNumberKindsAndListShapes) {
  // Parenthesised items are split on every comma without nesting, so "(1, (2, 3))" gives "(2" and
  // "3)". Bracket items stay strings with their quotes stripped. Booleans are case-insensitive,
  // while yes, inf, nan, hex and out-of-range values stay text. Unsigned integers are kept unless
  // the value is below zero, so "-0" becomes 0u. An integer too large for 64 bits becomes the
  // double 1e20.
  const std::vector<LiteralCase> cases = {
      {"(1,1,1,1)", Json::array({1u, 1u, 1u, 1u})},
      {"(0.5, 0, 0, 1)", Json::array({0.5, 0u, 0u, 1u})},
      {"( )", Json::array()},
      {"(1, (2, 3))", Json::array({1u, "(2", "3)"})},
      {"(\"word\")", Json::array({"\"word\""})},
      {"[1, 2]", Json::array({"1", "2"})},
      {"[\"a\", \"b\"]", Json::array({"a", "b"})},
      {"[]", Json::array()},
      {"TRUE", true},
      {"False", false},
      {"yes", "yes"},
      {"inf", "inf"},
      {"nan", "nan"},
      {"0x10", "0x10"},
      {"1e999", "1e999"},
      {"+7", 7u},
      {"-0", 0u},
      {"-12", -12},
      {".5", 0.5},
      {"5.", 5.0},
      {"2.0", 2.0},
      {"1e-999", 0.0},
      {"99999999999999999999", 1e20},
      {"", ""},
      {"\"white\" {}", "white"},
      {"white{}{}", "white"},
      {"x {} {}", "x {}"},
      {"\" padded \"", " padded "},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Json value = parse_default_literal(c.text);
    EXPECT_EQ(value, c.expected);
    // Json equality compares numbers across kinds, so the type check is what tells 1u, -12 and 1.0
    // apart.
    EXPECT_EQ(value.type(), c.expected.type());
  }
}

TEST(ToSnakeCase, SplitsBeforeEveryUppercaseLetter) {
  // An underscore goes before each uppercase character except at the start, even after an existing
  // underscore, so "Blend_SrcAlpha" gets two underscores and "RGB" splits per letter.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DepthTestEnable", "depth_test_enable"}, {"ZWrite", "z_write"},  {"cullMode", "cull_mode"},
      {"depth_test", "depth_test"},             {"Blend_SrcAlpha", "blend__src_alpha"},
      {"RGB", "r_g_b"},                         {"a\xC3\x89t\xC3\xA9", "a_\xC3\x89t\xC3\xA9"},
      {"x\xE2\x85\xA0", "x_\xE2\x85\xA0"},  // U+2160 is Uppercase without being a letter
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(to_snake_case(input).value(), expected) << input;
}

TEST(ParseMsfRenderStateBlock, ConvertsKeysAndValuesWithoutTheDefaults) {
  // Keys are snake-cased, so "ztest" stays apart from "z_test", while "DepthTest" and "depth_test"
  // collide and the later 0 wins. Values go through the literal rules, so "true" becomes a
  // boolean. No defaults are merged in; default_render_state is a separate five-entry map.
  const MsfValueMap state = parse_msf_render_state_block(MsfBlock{
      "", "ZWrite = On\nDepthTestEnable = true,\nZTest = LEqual\nztest = Always\nDepthTest = 1\ndepth_test = 0", 0})
                                .value();
  EXPECT_EQ(state, (MsfValueMap{{"depth_test", 0u},
                                {"depth_test_enable", true},
                                {"z_test", "LEqual"},
                                {"z_write", "On"},
                                {"ztest", "Always"}}));
  EXPECT_EQ(default_render_state(), (MsfValueMap{{"alpha_blend_enable", false},
                                                 {"cull_mode", "CW"},
                                                 {"depth_test_enable", true},
                                                 {"depth_test_function", "CMP_LEQUAL"},
                                                 {"depth_write_enable", true}}));
  EXPECT_EQ(default_render_state().size(), 5u);
  EXPECT_EQ(default_render_state().at("depth_test_function"), "CMP_LEQUAL");
}

struct PropertyCase {
  std::string body;
  std::vector<SurfaceParameterSpec> expected;
};

// The final field is always nullopt here.
SurfaceParameterSpec spec(std::string name, std::string label, std::string type, Json value, bool visible = true,
                          std::optional<std::array<double, 2>> range = std::nullopt) {
  return SurfaceParameterSpec{std::move(name), std::move(label), std::move(type), std::move(value), visible, range,
                              std::nullopt};
}

TEST(ParseMsfPropertiesBlock, ReadsEachDeclarationForm) {
  const std::string skin(kDefaultTexturePath);
  // From the cases: a 2D type becomes tex2d, and "white" in any case or an empty path becomes
  // kDefaultTexturePath, while other paths are trimmed and Cube keeps "white". Range keeps the
  // first two numeric bounds, even reversed, and drops any other arguments; with fewer than two,
  // no range is set. HideInInspector or Hidden hides the parameter, even from the line above,
  // while any other attribute skips the declaration. A stray space or doubled quote skips it too,
  // and an empty value takes the next non-blank line as text.
  const std::vector<PropertyCase> cases = {
      {"_Main(\"Main\", 2D) = \"white\" {}", {spec("_Main", "Main", "tex2d", skin)}},
      {"_A(\"A\", 2D) = \"White\"\n_B(\"B\", 2D) = \"\"\n_C(\"C\", 2D) = \"  tex.png \"\n_D(\"D\", Cube) = \"white\"",
       {spec("_A", "A", "tex2d", skin), spec("_B", "B", "tex2d", skin), spec("_C", "C", "tex2d", "tex.png"),
        spec("_D", "D", "Cube", "white")}},
      {"_G(\"Gloss\", Range(0, 1)) = 0.5", {spec("_G", "Gloss", "float", 0.5, true, std::array<double, 2>{0, 1})}},
      {"_R(\"R\", Range(1, 0)) = 1\n_S(\"S\", Range(0, x, 1)) = 1\n_T(\"T\", Range(0)) = 1\n_U(\"U\", Range()) = 1",
       {spec("_R", "R", "float", 1u, true, std::array<double, 2>{1, 0}),
        spec("_S", "S", "float", 1u, true, std::array<double, 2>{0, 1}), spec("_T", "T", "float", 1u),
        spec("_U", "U", "float", 1u)}},
      // Bounds JSON cannot hold are dropped like any other non-number.
      {"_I(\"I\", Range(0, inf, 1)) = 1\n_N(\"N\", Range(nan, 0, 2)) = 1\n_O(\"O\", Range(0, 1e999)) = 1",
       {spec("_I", "I", "float", 1u, true, std::array<double, 2>{0, 1}),
        spec("_N", "N", "float", 1u, true, std::array<double, 2>{0, 2}), spec("_O", "O", "float", 1u)}},
      {"_L(\"L\", range(0, 1)) = 1", {spec("_L", "L", "range(0, 1)", 1u)}},
      {"[HideInInspector] _H(\"H\", Float) = 1\n[Hidden][HideInInspector] [Hidden] _J(\"J\", Color) = (1,0,0,1)",
       {spec("_H", "H", "float", 1u, false), spec("_J", "J", "float4", Json::array({1u, 0u, 0u, 1u}), false)}},
      {"[Hidden]\n_K(\"K\", Vector) = 0", {spec("_K", "K", "float4", 0u, false)}},
      {"[Header(x)] _X(\"X\", Float) = 1\n[Other]\n_Y(\"Y\", Float) = 2", {spec("_Y", "Y", "float", 2u)}},
      {"_P( \"P\", Float) = 1\n_Q(\"Q\" , Float) = 1\n_E(\"\", Float) = 1\n_W ( \"W\"\"\", Float) = 1\n_Z(\"  Z  \", Float) = 1",
       {spec("_E", "", "float", 1u), spec("_Z", "Z", "float", 1u)}},
      {"_M(\"M\", Float) =\n\n   _Next(\"N\", Float) = 2", {spec("_M", "M", "float", "_Next(\"N\", Float) = 2")}},
      {"_V(\"V\", Float) = 1 // note\n// _C(\"C\", Float) = 2", {spec("_V", "V", "float", 1u)}},
  };
  for (const PropertyCase& c : cases) {
    SCOPED_TRACE(c.body);
    const auto specs = parse_msf_properties_block(c.body);
    ASSERT_TRUE(specs.has_value()) << specs.error().message;
    EXPECT_EQ(*specs, c.expected);
  }
}

TEST(ParseMsfPropertiesBlock, RefusesABlockWithoutDeclarations) {
  // An empty body, a commented-out declaration and a declaration skipped for its attribute all
  // leave no declarations, which gives this fixed error.
  for (const std::string body : {"", "// _A(\"A\", Float) = 1", "[Other] _A(\"A\", Float) = 1"}) {
    const auto specs = parse_msf_properties_block(body);
    ASSERT_FALSE(specs.has_value()) << body;
    EXPECT_EQ(specs.error().message, "Properties block did not contain any parseable parameter declarations");
  }
}

TEST(ParseMsfGroupsBlock, ReadsGroupsFromTheUnmaskedBody) {
  // Comments are not removed here: the commented-out group is still read and "// note" stays part
  // of a member name. Group names are trimmed, and a trailing comma adds no empty member.
  const std::vector<SurfaceGroupInfo> groups = parse_msf_groups_block(MsfBlock{
      "",
      "Group \"Main\" { _A, _B, }\n"
      "Group \"  Spaced \" {}\n"
      "// Group \"Old\" { _A }\n"
      "Group \"Tail\" { _A, _B // note\n }",
      0}).value();
  EXPECT_EQ(groups, (std::vector<SurfaceGroupInfo>{{"Main", {"_A", "_B"}},
                                                   {"Spaced", {}},
                                                   {"Old", {"_A"}},
                                                   {"Tail", {"_A", "_B // note"}}}));
}

TEST(ParseMsfSharedIncludeBlock, GivesOneDedentedFunctionUnlessBlank) {
  // A body that is only whitespace gives no function; otherwise there is exactly one, with fixed
  // first fields and trailing spaces removed from its first line.
  EXPECT_TRUE(parse_msf_shared_include_block(MsfBlock{"", " \n\t", 0}).empty());
  // The body is trimmed before dedenting, so the inner lines keep their indentation.
  EXPECT_EQ(parse_msf_shared_include_block(MsfBlock{"", "  float f() {  \n        return 1; // one\n    }\n", 0}),
            (std::vector<SurfaceCustomFunction>{
                {"shared_include", "shared", "float f() {\n        return 1; // one\n    }"}}));
}

}  // namespace
}  // namespace kesto
