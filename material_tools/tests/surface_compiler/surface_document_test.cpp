/*
 * Tests read_surface_document, which turns .msf text into a SurfaceDocument or an InvalidInput
 * error, and split_unquoted_items, which breaks a bracketed list into items. Failure texts are
 * built by joining small well-formed blocks with source() and then dropping or damaging one, so
 * the expected message shows which check reports first. The success cases pin which repeated
 * blocks win, how block bodies are trimmed, and which defaults fill absent blocks.
 */
#include "surface_compiler/surface_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesto {
namespace {

// Each constant is one minimal well-formed block ending in a newline, so source() can join any
// subset in order.
constexpr std::string_view kProperties = "Properties { _A(\"A\", Float) = 1 }\n";
constexpr std::string_view kTags = "Tags { ShadingModel = Phong }\n";
constexpr std::string_view kPass = "SurfacePass \"Forward\" { PS { surface.baseColor = 1; } }\n";

// Joins the parts exactly as given and adds no separators, so each part must end its own line.
std::string source(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

// The messages fix the check order: the Shader declaration, then the Properties, Tags and
// SurfacePass blocks, then the Properties body, then each block's own syntax. A commented-out or
// prefixed Shader line, an empty name and an unquoted pass name all count as absent.
TEST(ReadSurfaceDocument, FailsOnTheFirstStructuralFaultInOrder) {
  const std::string shader = "Shader \"S\"\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {source({"// Shader \"S\"\n", kProperties, kTags, kPass}), "missing Shader \"...\" declaration in .msf"},
      {source({"x Shader \"S\"\n", kProperties, kTags, kPass}), "missing Shader \"...\" declaration in .msf"},
      {source({"Shader \"\"\n", kProperties, kTags, kPass}), "missing Shader \"...\" declaration in .msf"},
      {source({shader, kPass}), "missing required Properties block in .msf"},
      {source({shader, kTags, kPass}), "missing required Properties block in .msf"},
      {source({shader, kProperties, kPass}), "missing required Tags block in .msf"},
      {source({shader, kProperties, kTags}), "missing required SurfacePass block in .msf"},
      {source({shader, kProperties, kTags, "SurfacePass Forward { PS {} }\n"}),
       "missing required SurfacePass block in .msf"},
      // Blocks are all located before the Properties body is read.
      {source({shader, "Properties { nothing }\n", kTags}), "missing required SurfacePass block in .msf"},
      {source({shader, "Properties { nothing }\n", kTags, kPass}),
       "Properties block did not contain any parseable parameter declarations"},
      {source({shader, kProperties, kTags, "Groups\n"}), "missing '{' after Groups block header"},
      {source({shader, kProperties, kTags, "SurfacePass \"F\" { PS { x }\n"}), "unterminated block in .msf"},
      {source({shader, kProperties, kTags, "SurfacePass \"F\" { VS }"}), "missing '{' after VS block header"},
  };
  // Every failure must be an empty result of kind InvalidInput with the exact message, not just
  // any error.
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const auto document = read_surface_document(text);
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().kind, ToolErrorKind::InvalidInput);
    EXPECT_EQ(document.error().message, message);
  }
}

// Blocks are repeated on purpose: the first Shader and first Properties block are kept, both
// passes named Forward are kept in order, and within a pass only the first VS block is stored.
TEST(ReadSurfaceDocument, AssemblesBlocksAndPassesInTextOrder) {
  const std::string text =
      "Shader \"First Name \"\n"
      "Shader \"Second\"\n"
      "Properties { _A(\"A\", Float) = 1 }\n"
      "Properties { _B(\"B\", Float) = 1 }\n"
      "Tags { ShadingModel = Unlit }\n"
      "RenderState { ZWrite = Off }\n"
      "HLSLINCLUDE {\n  float f() { return 1; }\n}\n"
      "SurfacePass \"Forward\" {\n"
      "  Requires { VS = [\"UV0\", WorldNormal ,] \n PS = [] \n Other = x }\n"
      "  VS {\n    // keep me\n    surface.baseUV = input.uv0;\n      nested();\n  }\n"
      "  VS { second(); }\n"
      "  PS { surface.baseColor = 1; }\n"
      "}\n"
      "SurfacePass \"Forward\" { Requires { } }\n";
  const auto document = read_surface_document(text);
  ASSERT_TRUE(document.has_value()) << document.error().message;
  // The name is taken between the quotes as written, trailing space included.
  EXPECT_EQ(document->shader_name, "First Name ");
  ASSERT_EQ(document->properties.size(), 1u);
  EXPECT_EQ(document->properties[0].name, "_A");
  EXPECT_EQ(document->tags, (MsfTextMap{{"ShadingModel", "Unlit"}}));
  // The RenderState key ZWrite is stored under the name z_write.
  EXPECT_EQ(document->render_state, (MsfValueMap{{"z_write", "Off"}}));
  EXPECT_TRUE(document->groups.empty());
  ASSERT_EQ(document->custom_funcs.size(), 1u);
  // The HLSLINCLUDE body is stored without its surrounding newlines and indentation.
  EXPECT_EQ(document->custom_funcs[0].code, "float f() { return 1; }");

  ASSERT_EQ(document->passes.size(), 2u);
  const SurfacePassSource& first = document->passes[0];
  EXPECT_EQ(first.name, "Forward");
  ASSERT_TRUE(first.requires_.has_value());
  // Requires items lose their quotes and spaces, the trailing comma adds no item, and the unknown
  // Other key is ignored.
  EXPECT_EQ(first.requires_->vs, (std::vector<std::string>{"UV0", "WorldNormal"}));
  EXPECT_TRUE(first.requires_->ps.empty());
  // Only the ends of the VS body are trimmed: the comment line and the deeper indentation of later
  // lines survive, and the second VS block adds nothing.
  EXPECT_EQ(first.vs_code, "// keep me\n    surface.baseUV = input.uv0;\n      nested();");
  EXPECT_EQ(first.ps_code, "surface.baseColor = 1;");
  const SurfacePassSource& second = document->passes[1];
  EXPECT_EQ(second.name, "Forward");
  // An empty Requires block gives a present value with two empty lists, unlike an absent block,
  // which leaves requires_ empty.
  EXPECT_EQ(second.requires_, (SurfacePassRequires{{}, {}}));
  EXPECT_FALSE(second.vs_code.has_value());
  EXPECT_FALSE(second.ps_code.has_value());
}

TEST(ReadSurfaceDocument, WithoutRenderStateTakesTheDefaults) {
  const auto document = read_surface_document(source({"Shader \"S\"\n", kProperties, kTags, kPass}));
  ASSERT_TRUE(document.has_value()) << document.error().message;
  // A document with no RenderState block gets the full default map, not an empty one.
  EXPECT_EQ(document->render_state, default_render_state());
  EXPECT_FALSE(document->passes[0].requires_.has_value());
}

TEST(SplitUnquotedItems, StripsBracketsQuotesAndBlanks) {
  // Blank unquoted items between commas are dropped, but a quoted empty string stays as an empty
  // item.
  EXPECT_EQ(split_unquoted_items(" [ \"UV0\" , ViewDir,, \"\" ] "), (std::vector<std::string>{"UV0", "ViewDir", ""}));
  EXPECT_EQ(split_unquoted_items("[]"), std::vector<std::string>{});
  // A lone opening bracket is not stripped and comes back as an item, so brackets are removed only
  // as a pair.
  EXPECT_EQ(split_unquoted_items("["), std::vector<std::string>{"["});
}

}  // namespace
}  // namespace kesto
