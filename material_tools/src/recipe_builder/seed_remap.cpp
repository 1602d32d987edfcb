#include "recipe_builder/seed_remap.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

#include "common/parameter_type.h"
#include "json_text_files/json.h"
#include "json_text_files/text.h"

namespace kesto {

namespace {

std::map<std::string, std::string> slot_name_table(const std::vector<RecipeParameter>& parameters) {
  auto pairs = collect_recipe_parameter_names(parameters);
  // Stable, so that of several parameters with one id the last one's name stays.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<std::string, std::string> table;
  for (auto& [id, name] : pairs) table.insert_or_assign(std::move(id), std::move(name));
  return table;
}

jtf::Json group_entry(const std::string& name, jtf::Json parameters) {
  jtf::Json entry = jtf::Json::object();
  entry["GroupName"] = name;
  entry["Parameters"] = std::move(parameters);
  return entry;
}

}  // namespace

std::string parameter_kind_for_type(std::string_view type_text) {
  const std::string type = normalize_parameter_type(type_text);
  if (type == "float") return "ScalarParam";
  if (type == "float2") return "Vector2Param";
  if (type == "float3") return "Vector3Param";
  if (type == "float4") return "Vector4Param";
  if (type == "tex2d") return "Texture";
  return "Param";
}

std::string sanitize_generated_identifier(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t code_point = 0;
    i += jtf::decode_utf8_at(text, i, code_point);
    const bool keep = (code_point >= 'A' && code_point <= 'Z') || (code_point >= 'a' && code_point <= 'z') ||
                      (code_point >= '0' && code_point <= '9');
    out += keep ? static_cast<char>(code_point) : '_';
  }
  return out;
}

std::string seed_slot_name(std::string_view id, std::string_view type_text) {
  return parameter_kind_for_type(type_text) + "_" + sanitize_generated_identifier(id);
}

ToolResult<RenameTable> remap_template_parameters(jtf::Json& document,
                                                  const std::vector<RecipeParameter>& parameters) {
  if (!document.is_object()) return tool_error(ToolError::invalid_input("built template root is not an object"));
  const auto slots_at = document.find("TemplateParameters");
  if (slots_at == document.end() || !slots_at->is_array()) {
    return tool_error(ToolError::invalid_input("seed .mtp TemplateParameters payload is missing"));
  }
  const std::size_t paired = std::min(slots_at->size(), parameters.size());

  RenameTable renames;
  std::vector<std::string> slot_types;
  slot_types.reserve(paired);
  for (std::size_t k = 0; k < paired; ++k) {
    const jtf::Json& slot = (*slots_at)[k];
    if (!slot.is_object()) return tool_error(ToolError::invalid_input("seed template parameter slot is not an object"));
    const auto name = slot.find("Name");
    if (name == slot.end() || !name->is_string()) {
      return tool_error(ToolError::invalid_input("seed template parameter slot is missing Name"));
    }
    slot_types.push_back(normalize_parameter_type(parameters[k].type));
    // Of two slots with one old name, the later one's new name wins.
    renames.insert_or_assign(name->get<std::string>(), seed_slot_name(parameters[k].id, slot_types.back()));
  }

  // The rename goes first, over the seed's own strings only: new names,
  // display names or values that happen to equal an old slot name must stay
  // what the recipe says, and a chain of names (a -> b, b -> c) must not
  // carry a reference past its own slot.
  rename_string_values(document, renames);

  jtf::Json& slots = document["TemplateParameters"];
  for (std::size_t k = 0; k < paired; ++k) {
    const RecipeParameter& parameter = parameters[k];
    jtf::Json& slot = slots[k];
    slot["Name"] = seed_slot_name(parameter.id, slot_types[k]);
    slot["ExportName"] = parameter.display_name;
    slot["Type"] = slot_types[k];
    slot["Value"] = parameter.default_;
    slot["Comment"] = parameter.comment;
  }
  return renames;
}

namespace {

// Old name -> new name, looked up by hash: a large seed holds millions of
// strings, and a sorted table costs a dozen comparisons for each. Most of
// them have a length that no old name has and are passed over unhashed.
class RenameLookup {
 public:
  explicit RenameLookup(const RenameTable& renames) {
    names_.reserve(renames.size());
    for (const auto& [old_name, new_name] : renames) {
      names_.emplace(old_name, &new_name);
      if (old_name.size() >= lengths_.size()) lengths_.resize(old_name.size() + 1, false);
      lengths_[old_name.size()] = true;
    }
  }
  const std::string* find(const std::string& text) const {
    if (text.size() >= lengths_.size() || !lengths_[text.size()]) return nullptr;
    const auto found = names_.find(text);
    return found == names_.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::string_view, const std::string*> names_;
  std::vector<bool> lengths_;  // whether some old name is this many bytes long
};

void rename_strings_in(jtf::Json& value, const RenameLookup& renames) {
  if (value.is_string()) {
    if (const std::string* renamed = renames.find(value.get_ref<const std::string&>())) value = *renamed;
  } else if (value.is_array() || value.is_object()) {
    for (auto& element : value) rename_strings_in(element, renames);
  }
}

}  // namespace

void rename_string_values(jtf::Json& value, const RenameTable& renames) {
  if (renames.empty()) return;
  rename_strings_in(value, RenameLookup(renames));
}

std::vector<std::pair<std::string, std::string>> collect_recipe_parameter_names(
    const std::vector<RecipeParameter>& parameters) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(parameters.size());
  for (const RecipeParameter& parameter : parameters) {
    pairs.emplace_back(parameter.id, seed_slot_name(parameter.id, parameter.type));
  }
  return pairs;
}

jtf::Json remap_names(const std::vector<RecipeParameter>& parameters,
                      const std::map<std::string, std::string>& slot_names) {
  jtf::Json names = jtf::Json::array();
  for (const RecipeParameter& parameter : parameters) {
    const auto found = slot_names.find(parameter.id);
    if (found != slot_names.end()) names.push_back(found->second);
  }
  return names;
}

ToolResult<void> rebuild_group_infos(jtf::Json& document, const EffectStackRecipe& recipe) {
  if (!document.is_object()) return tool_error(ToolError::invalid_input("built template root is not an object"));
  const auto slot_names = slot_name_table(recipe.parameters);

  jtf::Json groups = jtf::Json::array();
  if (recipe.groups.empty()) {
    groups.push_back(group_entry("Main", remap_names(recipe.parameters, slot_names)));
  }
  std::set<std::string> placed;
  for (const RecipeGroup& group : recipe.groups) {
    jtf::Json listed = jtf::Json::array();
    // Listed ids show even when an earlier group placed them already.
    for (const std::string& id : group.parameters) {
      const auto found = slot_names.find(id);
      if (found == slot_names.end()) continue;
      listed.push_back(found->second);
      placed.insert(id);
    }
    for (const RecipeParameter& parameter : recipe.parameters) {
      if (parameter.group != group.name || !placed.insert(parameter.id).second) continue;
      listed.push_back(slot_names.at(parameter.id));
    }
    groups.push_back(group_entry(group.name, std::move(listed)));
  }
  document["GroupInfos"] = std::move(groups);

  const auto textures = document.find("TextureParameters");
  if (textures != document.end() && textures->is_array()) *textures = jtf::Json::array();
  return {};
}

}  // namespace kesto
