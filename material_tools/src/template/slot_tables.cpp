/*
 * Holds constant tables of what the material editor expects of a template's Main node, plus the
 * lookups over them. kSlotRows ties a render-pass family and a list of shading models to one slot
 * list, and expected_main_slots returns the slot list of the first row that matches both.
 * kEditorLabels maps the labels the editor writes into a connection's `inputslot` to canonical
 * slot names. connection_input_slots_for_node applies that mapping to every connection aimed at a
 * node, so its result can be compared with expected_main_slots. find_main_node_ref picks the Main
 * node by its name or by description fields.
 */
#include "template/slot_tables.h"

#include "common/inline_text.h"
#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"

namespace kesto {
namespace {

// The tables keep their texts inline (see common/inline_text.h).
using Name = InlineText<32>;
using SlotList = InlineTextList<24, 13>;
using ModelList = InlineTextList<24, 7>;

// Slot lists shared by several shading models; each is in byte order.
constexpr SlotList kForwardFur = {
    "Diffuse", "FurAO", "FurGrowthDirection", "FurLength", "FurNoise", "FurOffsetPs", "FurOffsetVs",
    "Normal", "Opacity", "Shininess", "Specular", "VertexClipOffset", "VertexWorldOffset"};
// Shared by Skin, Phong and SkinReplace through kLitModels.
constexpr SlotList kForwardLit = {
    "Diffuse", "Normal", "Opacity", "Shininess", "SkinLightRatio", "Specular", "StrokeColor", "StrokeWidth",
    "VertexClipOffset", "VertexWorldOffset"};
constexpr SlotList kForwardUnlit = {
    "FinalColor", "Opacity", "StrokeColor", "StrokeWidth", "VertexClipOffset", "VertexWorldOffset"};
constexpr SlotList kForwardLongFur = {
    "Diffuse", "FurAO", "FurOffsetPs", "LongFurAlphaClip", "Normal", "Opacity", "Shininess", "Specular",
    "VertexClipOffset", "VertexWorldOffset"};
constexpr SlotList kForwardKajiyaHair = {
    "Diffuse", "LightDirCorrection", "Opacity", "SpeHighColor", "SpeHighGloss", "SpeHighNormal", "SpeLowColor",
    "SpeLowGloss", "SpeLowNormal", "StrokeColor", "StrokeWidth", "VertexClipOffset", "VertexWorldOffset"};
constexpr SlotList kForwardOceanWater = {
    "Diffuse", "Normal", "OWParam1", "OWParam2", "OWParam3", "OWParam4", "Opacity", "Shininess", "Specular",
    "VertexClipOffset", "VertexWorldOffset"};
constexpr SlotList kBloomFur = {
    "BloomColor", "FurGrowthDirection", "FurLength", "Opacity", "VertexClipOffset", "VertexWorldOffset"};
constexpr SlotList kBloomLongFur = {
    "BloomColor", "FurAO", "FurOffsetPs", "LongFurAlphaClip", "Opacity", "VertexClipOffset", "VertexWorldOffset"};
// The Bloom list for every model in kBloomBaseModels; Fur and LongFur have their own Bloom rows.
constexpr SlotList kBloomBase = {"BloomColor", "Opacity", "VertexClipOffset", "VertexWorldOffset"};
constexpr SlotList kMaskFur = {"FurGrowthDirection", "FurLength", "Mask", "VertexClipOffset", "VertexWorldOffset"};
constexpr SlotList kMaskBase = {"Mask", "VertexClipOffset", "VertexWorldOffset"};

// One table row: every model in shading_models expects exactly `slots` in the `family` pass.
struct SlotRow {
  Name family;
  ModelList shading_models;
  SlotList slots;
};

constexpr ModelList kFurModels = {"Fur"};
constexpr ModelList kLitModels = {"Skin", "Phong", "SkinReplace"};
constexpr ModelList kUnlitModels = {"Unlit", "Unlit_Soft_Particle"};
constexpr ModelList kLongFurModels = {"LongFur"};
constexpr ModelList kKajiyaHairModels = {"KajiyaHair"};
constexpr ModelList kOceanWaterModels = {"OceanWater"};
constexpr ModelList kBloomBaseModels = {
    "Skin", "Phong", "Unlit", "KajiyaHair", "OceanWater", "SkinReplace", "Unlit_Soft_Particle"};
// Fur takes its Mask slots from kMaskFur, while KajiyaHair and OceanWater appear in no Mask row,
// so expected_main_slots("Mask", "OceanWater") returns an empty set.
constexpr ModelList kMaskBaseModels = {"Skin", "Phong", "Unlit", "LongFur", "SkinReplace", "Unlit_Soft_Particle"};

// Rows are scanned top to bottom and the first row matching both family and model wins. No model
// appears twice within one family here, so row order does not change any result. Example:
// ("Forward", "Phong") skips the Fur row and matches the second row, which gives the 10 names of
// kForwardLit.
constexpr SlotRow kSlotRows[] = {
    {"Forward", kFurModels, kForwardFur},
    {"Forward", kLitModels, kForwardLit},
    {"Forward", kUnlitModels, kForwardUnlit},
    {"Forward", kLongFurModels, kForwardLongFur},
    {"Forward", kKajiyaHairModels, kForwardKajiyaHair},
    {"Forward", kOceanWaterModels, kForwardOceanWater},
    {"Bloom", kFurModels, kBloomFur},
    {"Bloom", kLongFurModels, kBloomLongFur},
    {"Bloom", kBloomBaseModels, kBloomBase},
    {"Mask", kFurModels, kMaskFur},
    {"Mask", kMaskBaseModels, kMaskBase},
};

// One editor label and the canonical slot name it stands for.
struct EditorLabel {
  Name label;  // UTF-8, as the editor stores it in `inputslot`
  Name slot;
};

// Matched by exact byte comparison; no label equals a canonical name, so canonical names such as
// "Diffuse" pass through canonical_slot_name unchanged.
constexpr EditorLabel kEditorLabels[] = {
    {"高光", "Specular"},
    {"漫反射", "Diffuse"},
    {"透明度", "Opacity"},
    {"Bloom颜色", "BloomColor"},
    {"高光系数", "Shininess"},
    {"最终颜色", "FinalColor"},
    {"毛发噪声", "FurNoise"},
    {"毛发长度", "FurLength"},
    {"低频法线", "SpeLowNormal"},
    {"高频法线", "SpeHighNormal"},
    {"透贴遮罩", "Mask"},
    {"描边宽度", "StrokeWidth"},
    {"描边颜色", "StrokeColor"},
    {"波1(Dirction)", "OWParam2"},
    {"波2(Dirction)", "OWParam4"},
    {"切空间法线", "Normal"},
    {"低频高光Gloss", "SpeLowGloss"},
    {"高频高光Gloss", "SpeHighGloss"},
    {"顶点世界偏移", "VertexWorldOffset"},
    {"毛发生长方向", "FurGrowthDirection"},
    {"低频高光颜色", "SpeLowColor"},
    {"高频高光颜色", "SpeHighColor"},
    {"光源方向矫正", "LightDirCorrection"},
    {"皮肤灯光比例", "SkinLightRatio"},
    {"波1(Q-A-tFai-Omiga)", "OWParam1"},
    {"波2(Q-A-tFai-Omiga)", "OWParam3"},
    {"长毛发裁剪遮罩", "LongFurAlphaClip"},
    {"毛发层数偏移(VS)", "FurOffsetVs"},
    {"毛发层数偏移(PS)", "FurOffsetPs"},
    {"顶点裁剪空间偏移", "VertexClipOffset"},
    {"毛发环境光遮蔽系数", "FurAO"},
};

// True only when the member is present as a string equal to `expected`.
bool string_member_equals(const jtf::Json* object, std::string_view key, std::string_view expected) {
  const std::string* member = jtf::json_string_member(object, key);
  return member != nullptr && *member == expected;
}

// A node named "Main" matches without its description being read; otherwise either of the two
// description markers is enough.
bool is_main_node(const jtf::Json& node) {
  if (string_member_equals(&node, "name", "Main")) return true;
  const jtf::Json* description = jtf::json_member(&node, "description");
  return string_member_equals(description, "ExpressionType", "MaterialExpression") ||
         string_member_equals(description, "Group", "Main/Root_CustomLight");
}

}  // namespace

// The pointer points into the caller's storage and is valid only as long as that storage lives.
const jtf::Json* find_main_node_ref(std::span<const jtf::Json> nodes) {
  for (const auto& node : nodes) {
    if (is_main_node(node)) return &node;
  }
  return nullptr;
}

std::optional<jtf::Json> find_main_node(std::span<const jtf::Json> nodes) {
  const jtf::Json* node = find_main_node_ref(nodes);
  if (node == nullptr) return std::nullopt;
  return *node;
}

// Building a std::set sorts the slot names and drops duplicates. A family or model that no row
// lists, including a misspelt one, falls through to an empty set.
std::set<std::string> expected_main_slots(std::string_view family, std::string_view shading_model) {
  for (const auto& row : kSlotRows) {
    if (row.family != family) continue;
    for (const std::string_view model : row.shading_models) {
      if (model == shading_model) return std::set<std::string>(row.slots.begin(), row.slots.end());
    }
  }
  return {};
}

// A linear scan over kEditorLabels in which the first equal label wins.
std::string canonical_slot_name(std::string_view slot_text) {
  for (const auto& entry : kEditorLabels) {
    if (entry.label == slot_text) return std::string(entry.slot);
  }
  return std::string(slot_text);
}

std::set<std::string> connection_input_slots_for_node(std::span<const jtf::Json> connections,
                                                      std::string_view node_id) {
  std::set<std::string> slots;
  for (const auto& connection : connections) {
    const std::string* target = jtf::json_string_member(&connection, "inputnodeid");
    // A missing or non-string `inputnodeid` becomes "", so these connections are counted when
    // node_id is "".
    const std::string_view target_id = target != nullptr ? std::string_view(*target) : std::string_view{};
    if (target_id != node_id) continue;
    // Connections without a string `inputslot` are skipped. Because the set merges duplicates, one
    // connection using an editor label and another using the canonical name of the same slot
    // produce a single entry.
    if (const std::string* slot = jtf::json_string_member(&connection, "inputslot")) {
      slots.insert(canonical_slot_name(*slot));
    }
  }
  return slots;
}

}  // namespace kesto
