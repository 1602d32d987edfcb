#pragma once
// Gives the seed template's parameter slots the identities of the recipe's
// parameters, one slot per parameter in list order, makes every reference to
// an old slot name follow its slot, and rebuilds the parameter groups.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/tool_error.h"
#include "json_text_files/json_fwd.h"
#include "recipe_builder/recipe_document.h"

namespace kesto {

// Old slot name -> new slot name.
using RenameTable = std::map<std::string, std::string>;

// "ScalarParam", "Vector2Param", "Vector3Param", "Vector4Param", "Texture",
// else "Param", by the normalised type.
std::string parameter_kind_for_type(std::string_view type_text);
// Every character but an ASCII letter or digit becomes one "_".
std::string sanitize_generated_identifier(std::string_view text);
// Class word, "_", sanitised id.
std::string seed_slot_name(std::string_view id, std::string_view type_text);

// Rewrites the first min(slots, parameters) slots of "TemplateParameters".
// Only strings that came from the seed are renamed, each looked up once; the
// slots' new fields are written after the rename and never renamed.
ToolResult<RenameTable> remap_template_parameters(jtf::Json& document, const std::vector<RecipeParameter>& parameters);

// Replaces every string equal to an old name, the whole string, by its new
// name; object keys, numbers and the like stay.
void rename_string_values(jtf::Json& value, const RenameTable& renames);

// (id, slot name) per parameter, in list order.
std::vector<std::pair<std::string, std::string>> collect_recipe_parameter_names(
    const std::vector<RecipeParameter>& parameters);
// The slot names of the parameters, in list order.
jtf::Json remap_names(const std::vector<RecipeParameter>& parameters,
                      const std::map<std::string, std::string>& slot_names);

// Replaces "GroupInfos" from the recipe's groups and empties "TextureParameters".
ToolResult<void> rebuild_group_infos(jtf::Json& document, const EffectStackRecipe& recipe);

}  // namespace kesto
