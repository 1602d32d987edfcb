/*
 * Tests tool_table, a fixed list of ToolDescriptor rows, and find_tool, which looks up a row by
 * either of its names. Each row has a wire_name, a dotted mcp_name, a one-line description and an
 * input_schema builder. The tests pin the row count and order, the naming rules, one exact
 * description, and each schema against a hand-written fixture. They also check that lookup accepts
 * only whole names spelled exactly.
 */
#include "tools/tool_table.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/files.h"

namespace kesto {
namespace {

// Fixing the rows at indices 0, 4, 7 and 10 makes any reordering fail. Later tests rely on index 4
// being the engine metadata row.
TEST(ToolTable, ElevenRowsInListingOrder) {
  const auto tools = tool_table();
  ASSERT_EQ(tools.size(), 11u);
  EXPECT_EQ(tools.front().wire_name, "material_validate_recipe");
  EXPECT_EQ(tools[4].wire_name, "material_engine_metadata");
  EXPECT_EQ(tools[7].wire_name, "material_export_hlsl");
  EXPECT_EQ(tools.back().wire_name, "material_list_editor_nodes");
}

// mcp_name is "material." followed by the wire_name after its 9-character "material_" prefix, so
// material_export_hlsl becomes material.export_hlsl. All 22 names, two for each of 11 rows, must
// be distinct across the whole table.
TEST(ToolTable, NamesFollowTheNamingRules) {
  std::set<std::string_view> names;
  for (const ToolDescriptor& tool : tool_table()) {
    ASSERT_TRUE(tool.wire_name.starts_with("material_")) << tool.wire_name;
    EXPECT_EQ(std::string(tool.mcp_name), "material." + std::string(tool.wire_name.substr(9)));
    EXPECT_TRUE(names.insert(tool.wire_name).second);
    EXPECT_TRUE(names.insert(tool.mcp_name).second);
    EXPECT_TRUE(tool.description.ends_with('.')) << tool.description;
    EXPECT_EQ(tool.description.find('\n'), std::string_view::npos);
  }
  EXPECT_EQ(names.size(), 22u);
}

// Indexing row 4 depends on the order pinned by ElevenRowsInListingOrder.
TEST(ToolTable, EngineMetadataDescriptionIsExact) {
  const std::string_view description = tool_table()[4].description;
  EXPECT_EQ(description, "Return engine-facing material metadata derived from the Velmor shader generator contract.");
  EXPECT_EQ(description.size(), 89u);
}

// Each row's builder is the one its tool's arguments call for; the expected
// schemas are written out by hand in the fixture.
TEST(ToolTable, SchemasMatchTheirPublishedForm) {
  // KESTO_FIXTURES_DIR is a string literal joined to the path by adjacent-literal concatenation.
  // The fixture is an object keyed by wire name, and each row's built schema must equal its entry
  // as JSON.
  auto text = jtf::read_utf8_file(KESTO_FIXTURES_DIR "/cli/tool_schemas.json");
  ASSERT_TRUE(text.has_value()) << text.error();
  auto expected = jtf::parse_json(*text);
  ASSERT_TRUE(expected.has_value()) << expected.error().display();
  ASSERT_EQ(expected->size(), 11u);
  for (const ToolDescriptor& tool : tool_table()) {
    const std::string name(tool.wire_name);
    ASSERT_TRUE(expected->contains(name)) << name;
    EXPECT_EQ(tool.input_schema(), expected->at(name)) << name;
  }
}

struct FindCase {
  const char* label;
  const char* name;
  // A null wire_name means find_tool must return nullptr for this name.
  const char* wire_name;  // null: no row
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.label; }

class FindTool : public ::testing::TestWithParam<FindCase> {};

// Case, surrounding spaces, dashes, extra dots, a bare prefix, a missing prefix and the empty
// string all find no row. Only the exact wire_name or mcp_name finds one.
TEST_P(FindTool, MatchesWholeNamesExactly) {
  const FindCase& c = GetParam();
  const ToolDescriptor* tool = find_tool(c.name);
  if (c.wire_name == nullptr) {
    EXPECT_EQ(tool, nullptr) << c.name;
  } else {
    ASSERT_NE(tool, nullptr) << c.name;
    EXPECT_EQ(tool->wire_name, c.wire_name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FindTool,
    ::testing::Values(
        FindCase{"wire_name", "material_export_hlsl", "material_export_hlsl"},
        FindCase{"mcp_name", "material.export_hlsl", "material_export_hlsl"},
        FindCase{"mcp_name_of_validate", "material.validate_recipe", "material_validate_recipe"},
        FindCase{"wire_name_of_list_editor_nodes", "material_list_editor_nodes", "material_list_editor_nodes"},
        FindCase{"first_letter_upper", "Material_export_hlsl", nullptr},
        FindCase{"trailing_space", "material_export_hlsl ", nullptr},
        FindCase{"leading_space", " material_export_hlsl", nullptr},
        FindCase{"without_prefix", "export_hlsl", nullptr},
        FindCase{"dashes", "material-export-hlsl", nullptr},
        FindCase{"name_prefix_only", "material_export", nullptr},
        FindCase{"dots_only", "material.export.hlsl", nullptr},
        FindCase{"empty", "", nullptr}),
    jtf::testing::name_from(&FindCase::label));

}  // namespace
}  // namespace kesto
