/*
 * Tests the slot tables behind the Main node summary: finding the Main node in a node list, the
 * slot set each family and shading model accepts, the mapping from editor labels to canonical slot
 * names, and the canonical slots that connections bring into a node. A local UTF-8 encoder builds
 * the non-ASCII labels from code points. Names are matched exactly, and unknown pairs or labels
 * give an empty set or the text back unchanged.
 */
#include "template/slot_tables.h"

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"

namespace {

using jtf::Json;
using SlotSet = std::set<std::string>;

using jtf::testing::parse_or_fail;

// Views a parsed JSON array as a span of its elements, the form the slot functions take.
std::span<const Json> elements(const Json& array) { return array.get_ref<const Json::array_t&>(); }

// Encodes code points as UTF-8, so that a label typed with a look-alike
// character in the table cannot match by accident.
std::string utf8(std::initializer_list<char32_t> code_points) {
  std::string out;
  for (const char32_t cp : code_points) {
    // One byte below 0x80, two below 0x800 and three otherwise. No four-byte form is written, so
    // only code points up to 0xFFFF encode correctly.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two-byte example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Three-byte example: 0x20AC gives 0xE2, 0x82, 0xAC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

TEST(FindMainNode, FirstNodeMatchingAnyRuleWins) {
  struct Case {
    const char* name;
    const char* nodes;
    std::optional<int> expected_index;
  };
  // A node matches when description.Group is exactly "Main/Root_CustomLight", when
  // description.ExpressionType is exactly "MaterialExpression", or when name is exactly "Main".
  // The first node matching any rule wins, whatever the rule.
  const std::vector<Case> cases = {
      {"group rule before a later name rule",
       R"([{"id": 0}, {"id": 1, "description": {"Group": "Main/Root_CustomLight"}}, {"id": 2, "name": "Main"}])", 1},
      {"expression type rule", R"([{"id": 0, "description": {"ExpressionType": "MaterialExpression"}}])", 0},
      {"name rule", R"([{"id": 0, "name": "Other"}, {"id": 1, "name": "Main"}])", 1},
      {"near misses", R"([{"name": "main"}, {"name": "Main "}, {"description": {"Group": "Main"}},
                          {"ExpressionType": "MaterialExpression"}, {"description": "MaterialExpression"},
                          {"name": ["Main"]}, "Main", {"description": {"ExpressionType": 1}}])",
       std::nullopt},
      {"empty list", "[]", std::nullopt},
  };
  // The near misses show that case, a trailing space, the bare "Main" group, ExpressionType
  // outside description, a text description, an array name, a bare text node and a numeric
  // ExpressionType all fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json nodes = parse_or_fail(c.nodes);
    // The reference form is checked by address, so it must point into the given array; the
    // optional form must hold a value equal to the same node.
    const Json* found = kesto::find_main_node_ref(elements(nodes));
    const auto copied = kesto::find_main_node(elements(nodes));
    if (!c.expected_index) {
      EXPECT_EQ(found, nullptr);
      EXPECT_FALSE(copied.has_value());
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &nodes[*c.expected_index]);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, nodes[*c.expected_index]);
  }
}

TEST(ExpectedMainSlots, RowsOfTheEditor) {
  // lit is shared by Skin, Phong and SkinReplace in Forward; bloom_base and mask_base are shared
  // by most models in Bloom and Mask.
  const SlotSet lit = {"Diffuse",     "Normal",      "Opacity",          "Shininess",        "SkinLightRatio",
                       "Specular",    "StrokeColor", "StrokeWidth",      "VertexClipOffset", "VertexWorldOffset"};
  const SlotSet bloom_base = {"BloomColor", "Opacity", "VertexClipOffset", "VertexWorldOffset"};
  const SlotSet mask_base = {"Mask", "VertexClipOffset", "VertexWorldOffset"};
  struct Case {
    std::string family;
    std::string model;
    SlotSet expected;
  };
  // Fur adds its own slots in all three families, and LongFur in Forward and Bloom only, using
  // mask_base for Mask. Unlit and Unlit_Soft_Particle share a Forward set built on FinalColor.
  const std::vector<Case> cases = {
      {"Forward", "Fur",
       {"Diffuse", "FurAO", "FurGrowthDirection", "FurLength", "FurNoise", "FurOffsetPs", "FurOffsetVs", "Normal",
        "Opacity", "Shininess", "Specular", "VertexClipOffset", "VertexWorldOffset"}},
      {"Forward", "Skin", lit},
      {"Forward", "Phong", lit},
      {"Forward", "SkinReplace", lit},
      {"Forward", "Unlit",
       {"FinalColor", "Opacity", "StrokeColor", "StrokeWidth", "VertexClipOffset", "VertexWorldOffset"}},
      {"Forward", "Unlit_Soft_Particle",
       {"FinalColor", "Opacity", "StrokeColor", "StrokeWidth", "VertexClipOffset", "VertexWorldOffset"}},
      {"Forward", "LongFur",
       {"Diffuse", "FurAO", "FurOffsetPs", "LongFurAlphaClip", "Normal", "Opacity", "Shininess", "Specular",
        "VertexClipOffset", "VertexWorldOffset"}},
      {"Forward", "KajiyaHair",
       {"Diffuse", "LightDirCorrection", "Opacity", "SpeHighColor", "SpeHighGloss", "SpeHighNormal", "SpeLowColor",
        "SpeLowGloss", "SpeLowNormal", "StrokeColor", "StrokeWidth", "VertexClipOffset", "VertexWorldOffset"}},
      {"Forward", "OceanWater",
       {"Diffuse", "Normal", "OWParam1", "OWParam2", "OWParam3", "OWParam4", "Opacity", "Shininess", "Specular",
        "VertexClipOffset", "VertexWorldOffset"}},
      {"Bloom", "Fur",
       {"BloomColor", "FurGrowthDirection", "FurLength", "Opacity", "VertexClipOffset", "VertexWorldOffset"}},
      {"Bloom", "LongFur",
       {"BloomColor", "FurAO", "FurOffsetPs", "LongFurAlphaClip", "Opacity", "VertexClipOffset",
        "VertexWorldOffset"}},
      {"Bloom", "Skin", bloom_base},
      {"Bloom", "Phong", bloom_base},
      {"Bloom", "Unlit", bloom_base},
      {"Bloom", "KajiyaHair", bloom_base},
      {"Bloom", "OceanWater", bloom_base},
      {"Bloom", "SkinReplace", bloom_base},
      {"Bloom", "Unlit_Soft_Particle", bloom_base},
      {"Mask", "Fur", {"FurGrowthDirection", "FurLength", "Mask", "VertexClipOffset", "VertexWorldOffset"}},
      {"Mask", "Skin", mask_base},
      {"Mask", "Phong", mask_base},
      {"Mask", "Unlit", mask_base},
      {"Mask", "LongFur", mask_base},
      {"Mask", "SkinReplace", mask_base},
      {"Mask", "Unlit_Soft_Particle", mask_base},
      // Pairs the editor does not list.
      {"Mask", "KajiyaHair", {}},
      {"Mask", "OceanWater", {}},
      {"forward", "Fur", {}},
      {"Forward", "fur", {}},
      {"Forward", "Unknown", {}},
      {"TransparentStickerForward", "Phong", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    // Sets are compared, so the order of slots in the table does not matter.
    EXPECT_EQ(kesto::expected_main_slots(c.family, c.model), c.expected) << c.family << " / " << c.model;
  }
}

TEST(CanonicalSlotName, EveryEditorLabelMapsToItsSlot) {
  struct Case {
    std::string label;
    std::string slot;
  };
  // A prefix shared by four OceanWater labels; the suffix after it chooses the OWParam.
  const std::string wave = utf8({0x6CE2});
  const std::vector<Case> cases = {
      {utf8({0x9AD8, 0x5149}), "Specular"},
      {utf8({0x6F2B, 0x53CD, 0x5C04}), "Diffuse"},
      {utf8({0x900F, 0x660E, 0x5EA6}), "Opacity"},
      {"Bloom" + utf8({0x989C, 0x8272}), "BloomColor"},
      {utf8({0x9AD8, 0x5149, 0x7CFB, 0x6570}), "Shininess"},
      {utf8({0x6700, 0x7EC8, 0x989C, 0x8272}), "FinalColor"},
      {utf8({0x6BDB, 0x53D1, 0x566A, 0x58F0}), "FurNoise"},
      {utf8({0x6BDB, 0x53D1, 0x957F, 0x5EA6}), "FurLength"},
      {utf8({0x4F4E, 0x9891, 0x6CD5, 0x7EBF}), "SpeLowNormal"},
      {utf8({0x9AD8, 0x9891, 0x6CD5, 0x7EBF}), "SpeHighNormal"},
      {utf8({0x900F, 0x8D34, 0x906E, 0x7F69}), "Mask"},
      {utf8({0x63CF, 0x8FB9, 0x5BBD, 0x5EA6}), "StrokeWidth"},
      {utf8({0x63CF, 0x8FB9, 0x989C, 0x8272}), "StrokeColor"},
      {wave + "1(Dirction)", "OWParam2"},
      {wave + "2(Dirction)", "OWParam4"},
      {utf8({0x5207, 0x7A7A, 0x95F4, 0x6CD5, 0x7EBF}), "Normal"},
      {utf8({0x4F4E, 0x9891, 0x9AD8, 0x5149}) + "Gloss", "SpeLowGloss"},
      {utf8({0x9AD8, 0x9891, 0x9AD8, 0x5149}) + "Gloss", "SpeHighGloss"},
      {utf8({0x9876, 0x70B9, 0x4E16, 0x754C, 0x504F, 0x79FB}), "VertexWorldOffset"},
      {utf8({0x6BDB, 0x53D1, 0x751F, 0x957F, 0x65B9, 0x5411}), "FurGrowthDirection"},
      {utf8({0x4F4E, 0x9891, 0x9AD8, 0x5149, 0x989C, 0x8272}), "SpeLowColor"},
      {utf8({0x9AD8, 0x9891, 0x9AD8, 0x5149, 0x989C, 0x8272}), "SpeHighColor"},
      {utf8({0x5149, 0x6E90, 0x65B9, 0x5411, 0x77EB, 0x6B63}), "LightDirCorrection"},
      {utf8({0x76AE, 0x80A4, 0x706F, 0x5149, 0x6BD4, 0x4F8B}), "SkinLightRatio"},
      {wave + "1(Q-A-tFai-Omiga)", "OWParam1"},
      {wave + "2(Q-A-tFai-Omiga)", "OWParam3"},
      {utf8({0x957F, 0x6BDB, 0x53D1, 0x88C1, 0x526A, 0x906E, 0x7F69}), "LongFurAlphaClip"},
      {utf8({0x6BDB, 0x53D1, 0x5C42, 0x6570, 0x504F, 0x79FB}) + "(VS)", "FurOffsetVs"},
      {utf8({0x6BDB, 0x53D1, 0x5C42, 0x6570, 0x504F, 0x79FB}) + "(PS)", "FurOffsetPs"},
      {utf8({0x9876, 0x70B9, 0x88C1, 0x526A, 0x7A7A, 0x95F4, 0x504F, 0x79FB}), "VertexClipOffset"},
      {utf8({0x6BDB, 0x53D1, 0x73AF, 0x5883, 0x5149, 0x906E, 0x853D, 0x7CFB, 0x6570}), "FurAO"},
  };
  // 31 rows, and the set check below must also count 31, so no two labels map to the same slot.
  ASSERT_EQ(cases.size(), 31u);
  SlotSet slots;
  for (const auto& c : cases) {
    EXPECT_EQ(kesto::canonical_slot_name(c.label), c.slot) << c.slot;
    slots.insert(c.slot);
  }
  EXPECT_EQ(slots.size(), 31u);
}

TEST(CanonicalSlotName, OtherTextsComeBackUnchanged) {
  const std::string diffuse_label = utf8({0x6F2B, 0x53CD, 0x5C04});
  // Only exact labels map: surrounding spaces, lower case, canonical names, empty text and a bare
  // "Bloom" prefix all come back unchanged.
  for (const std::string& text : {diffuse_label + " ", " " + diffuse_label, std::string("diffuse"),
                                 std::string("Diffuse"), std::string(""), std::string("Bloom")}) {
    EXPECT_EQ(kesto::canonical_slot_name(text), text);
  }
}

TEST(ConnectionInputSlots, CanonicalSlotsOfConnectionsEnteringTheNode) {
  // A connection enters a node when its inputnodeid text equals the id. Its inputslot must be text
  // and is mapped to its canonical name, and results form a set, so duplicates collapse.
  const Json connections = parse_or_fail(R"([
      {"inputnodeid": "7", "inputslot": "漫反射"},
      {"inputnodeid": "7", "inputslot": "Diffuse"},
      {"inputnodeid": "7", "inputslot": "高光"},
      {"inputnodeid": "7", "inputslot": 3},
      {"inputnodeid": "7"},
      {"inputnodeid": "8", "inputslot": "透明度"},
      {"inputnodeid": 7, "inputslot": "FinalColor"},
      {"inputslot": "Mask"},
      "not a connection"
  ])");
  // For "7", the label and the plain Diffuse collapse into one Diffuse. The numeric slot, the
  // missing slot and the numeric target 7 are all skipped.
  EXPECT_EQ(kesto::connection_input_slots_for_node(elements(connections), "7"), (SlotSet{"Diffuse", "Specular"}));
  EXPECT_EQ(kesto::connection_input_slots_for_node(elements(connections), "8"), (SlotSet{"Opacity"}));
  // Without a string `inputnodeid` a connection enters the node whose id is "".
  EXPECT_EQ(kesto::connection_input_slots_for_node(elements(connections), ""), (SlotSet{"FinalColor", "Mask"}));
  // An empty connection list gives an empty set.
  EXPECT_TRUE(kesto::connection_input_slots_for_node({}, "7").empty());
}

}  // namespace
