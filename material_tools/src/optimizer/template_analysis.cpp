/*
 * Analyzes a material template's JSON for up to three goals, collecting findings and the indices
 * of elements that a patch would remove. analyze_template reads the root once into a TemplateView
 * of spans and texts, then runs the chosen analyses in a fixed order, each appending to the same
 * TemplateAnalysis. Trimming flags connections into the main node whose slot no active pass family
 * expects for the shading model. Variant reduction only gives advice. Dead-parameter removal
 * compares exported parameters and group references with the uid values left on graph nodes. Goals
 * are trimmed and blank ones dropped, and no goals at all means all three.
 */
#include "optimizer/template_analysis.h"

#include <array>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "common/inline_text.h"
#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"
#include "json_text_files/text.h"
#include "template/node_property.h"
#include "template/slot_tables.h"

namespace kesto {
namespace {

// Shading model used when neither Shader.MaterialSurface nor the main node names one as a string.
constexpr std::string_view kUnknownShadingModel = "Unknown";
constexpr std::string_view kUnnamedGroup = "UnnamedGroup";
// Family assumed for a template whose SupportedRenderPass list is empty or absent.
constexpr std::string_view kDefaultPassFamily = "Forward";

// The texts are kept inline (see common/inline_text.h).
struct PassFamilyRow {
  InlineText<32> pass;
  InlineText<8> family;
};

// A pass that is not listed here has no family, so it adds no active slots and does not raise the
// variant count.
constexpr std::array<PassFamilyRow, 7> kPassFamilies = {{
    {"Forward", "Forward"},
    {"TransparentStickerForward", "Forward"},
    {"Bloom", "Bloom"},
    {"Mask", "Mask"},
    {"TransparentStickerPrePass", "Mask"},
    {"TransparentStickerPrePass2", "Mask"},
    {"TransparentStickerPostPass", "Mask"},
}};

// Patch findings carry true and one JSON pointer path. Advice findings carry false and no path,
// always under the variant-count goal at severity info.
OptimizerFinding patch_finding(std::string_view code, std::string_view goal, std::string_view severity,
                               std::string message, std::string path) {
  return OptimizerFinding{std::string(code), std::string(goal), std::string(severity), std::move(message), true,
                          {std::move(path)}};
}

OptimizerFinding advice_finding(std::string_view code, std::string message) {
  return OptimizerFinding{std::string(code), std::string(kGoalReduceVariantCount), "info", std::move(message), false,
                          {}};
}

// What the analyses read of the template; spans and pointers into the root.
struct TemplateView {
  std::span<const jtf::Json> nodes;
  std::span<const jtf::Json> connections;
  std::span<const jtf::Json> template_parameters;
  std::span<const jtf::Json> group_infos;
  std::string main_id;
  std::string shading_model;
  std::vector<std::string> usage_list;
  std::vector<std::string> pass_list;
};

TemplateView view_template(const jtf::Json& root) {
  TemplateView view;
  view.nodes = jtf::json_array_elements(jtf::json_member(&root, "nodes"));
  view.connections = jtf::json_array_elements(jtf::json_member(&root, "connections"));
  view.template_parameters = jtf::json_array_elements(jtf::json_member(&root, "TemplateParameters"));
  view.group_infos = jtf::json_array_elements(jtf::json_member(&root, "GroupInfos"));
  const jtf::Json* shader = jtf::json_object_member(&root, "Shader");
  const jtf::Json* material_surface = jtf::json_object_member(shader, "MaterialSurface");

  const jtf::Json* main_node = find_main_node_ref(view.nodes);
  // Empty when no string id is found; the trim then does nothing.
  view.main_id = jtf::json_string_at(main_node, {"id"}).value_or(std::string());
  // The ShadingModel in MaterialSurface wins over the main node's property.
  if (auto own = jtf::json_string_at(material_surface, {"ShadingModel"})) {
    view.shading_model = std::move(*own);
  } else if (const jtf::Json* property = find_property_value(main_node, "ShadingModel");
             property != nullptr && property->is_string()) {
    view.shading_model = property->get_ref<const std::string&>();
  } else {
    view.shading_model = kUnknownShadingModel;
  }
  // Unlike the parse summary, no default lists: an absent list is empty here.
  view.usage_list = jtf::json_string_list_at(shader, {"MaterialUsage"});
  view.pass_list = jtf::json_string_list_at(shader, {"SupportedRenderPass"});
  return view;
}

// A set, so repeated passes and passes of one family count once, and unknown passes vanish.
// Example: Forward, TransparentStickerForward and Bloom give {Bloom, Forward}.
std::set<std::string> pass_families(const std::vector<std::string>& pass_list) {
  std::set<std::string> families;
  for (const auto& pass : pass_list) {
    if (auto family = render_pass_family(pass)) families.insert(std::move(*family));
  }
  return families;
}

void trim_unused_pass_inputs(const TemplateView& view, TemplateAnalysis& analysis) {
  if (view.main_id.empty()) return;
  std::set<std::string> families = pass_families(view.pass_list);
  // Only a template that names no pass at all renders the default one; a list
  // of unknown passes leaves nothing active.
  if (view.pass_list.empty()) families.insert(std::string(kDefaultPassFamily));
  std::set<std::string> active_slots;
  // The union of the slots that every active family expects under this shading model; a slot
  // outside it is inactive.
  for (const auto& family : families) active_slots.merge(expected_main_slots(family, view.shading_model));
  // Example: passes Bloom and Mask read "Bloom, Mask" in messages, and no passes read "Forward".
  const std::string pass_text = view.pass_list.empty() ? std::string(kDefaultPassFamily) : fmt::format("{}", fmt::join(view.pass_list, ", "));

  for (std::size_t i = 0; i < view.connections.size(); ++i) {
    const jtf::Json& connection = view.connections[i];
    const std::string* target = jtf::json_string_member(&connection, "inputnodeid");
    // Only connections into the main node are judged.
    if (target == nullptr || *target != view.main_id) continue;
    const std::string* slot = jtf::json_string_member(&connection, "inputslot");
    const std::string canonical = canonical_slot_name(slot != nullptr ? std::string_view(*slot) : std::string_view{});
    if (active_slots.contains(canonical)) continue;
    // The index into connections serves both the removal set and the finding's path, for example
    // /connections/3.
    analysis.removals.connections.insert(i);
    analysis.findings.push_back(patch_finding(
        "inactive.pass_input", kGoalTrimUnusedPassInputs, "warning",
        fmt::format("Main.{} is authored but inactive for shading model {} across supported passes {}.", canonical,
                    view.shading_model, pass_text),
        fmt::format("/connections/{}", i)));
  }
}

void reduce_variant_count(const TemplateView& view, TemplateAnalysis& analysis) {
  if (view.usage_list.size() >= 2) {
    analysis.findings.push_back(advice_finding(
        "variant.material_usage_broad",
        fmt::format("Template enables {} material usages ({}), which widens runtime variant generation.",
                    view.usage_list.size(), fmt::join(view.usage_list, ", "))));
  }
  // Usages are counted as listed, duplicates included, while passes count as distinct known
  // families. Forward plus TransparentStickerForward is one family and gives no advice.
  const std::set<std::string> families = pass_families(view.pass_list);
  if (families.size() >= 2) {
    analysis.findings.push_back(advice_finding(
        "variant.render_pass_broad",
        fmt::format("Template targets {} render-pass families ({}), which widens variant generation.",
                    families.size(), fmt::join(families, ", "))));
  }
}

void remove_dead_parameters(const TemplateView& view, TemplateAnalysis& analysis) {
  // Both sets hold views into the template's strings, which stay valid while root lives.
  const std::unordered_set<std::string_view> uids = collect_uid_set(view.nodes);
  const std::unordered_set<std::string_view> parameter_names = collect_object_names(view.template_parameters);

  for (std::size_t i = 0; i < view.template_parameters.size(); ++i) {
    const std::string* name = jtf::json_string_member(&view.template_parameters[i], "Name");
    // A parameter without a string Name is never marked. One is dead when no node carries a uid
    // property whose Value is its name. Example: parameters A and B, with only A as a uid, mark
    // index 1.
    if (name == nullptr || uids.contains(*name)) continue;
    analysis.removals.dead_parameters.insert(i);
    analysis.findings.push_back(patch_finding(
        "dead.parameter", kGoalRemoveDeadParameters, "warning",
        fmt::format("Template parameter {} is exported but no graph node with matching uid remains in the template "
                    "graph.",
                    *name),
        fmt::format("/TemplateParameters/{}", i)));
  }

  for (std::size_t g = 0; g < view.group_infos.size(); ++g) {
    const jtf::Json& group = view.group_infos[g];
    const jtf::Json* references = jtf::json_member(&group, "Parameters");
    if (references == nullptr || !references->is_array()) continue;
    const std::string* group_name_text = jtf::json_string_member(&group, "GroupName");
    const std::string_view group_name = group_name_text != nullptr ? std::string_view(*group_name_text) : kUnnamedGroup;

    std::set<std::size_t> marked;
    for (std::size_t j = 0; j < references->size(); ++j) {
      const jtf::Json& reference = (*references)[j];
      if (!reference.is_string()) continue;
      const std::string& name = reference.get_ref<const std::string&>();
      const bool listed = parameter_names.contains(name);
      // A reference survives only when it names a listed parameter that is still a uid. A dead one
      // is marked quietly, and an unlisted one also gets a dangling finding.
      if (listed && uids.contains(name)) continue;
      marked.insert(j);
      // A reference to a dead parameter goes with it, without a finding of its own.
      if (listed) continue;
      analysis.findings.push_back(patch_finding(
          "dangling.parameter_group_ref", kGoalRemoveDeadParameters, "warning",
          fmt::format("Group {} still references parameter {}, but that parameter no longer exists in "
                      "TemplateParameters.",
                      group_name, name),
          fmt::format("/GroupInfos/{}/Parameters/{}", g, j)));
    }
    // Non-string entries are never marked, so they keep a group from counting as emptied. Example:
    // Parameters ["A", "X"] with A dead and X unlisted marks both and removes the group whole; if
    // only X is marked, {1} is recorded instead.
    if (!references->empty() && marked.size() == references->size()) {
      analysis.removals.emptied_groups.insert(g);
      analysis.findings.push_back(
          patch_finding("empty.parameter_group", kGoalRemoveDeadParameters, "info",
                        fmt::format("Group {} becomes empty after removing dead parameter references.", group_name),
                        fmt::format("/GroupInfos/{}", g)));
    } else if (!marked.empty()) {
      // A group index lands in emptied_groups or in group_elements, never in both.
      analysis.removals.group_elements.emplace(g, std::move(marked));
    }
  }
}

}  // namespace

// Order and duplicates survive; duplicates collapse only in resolve_goal_set.
std::vector<std::string> normalize_goals(const std::vector<std::string>& goals) {
  std::vector<std::string> out;
  for (const auto& goal : goals) {
    const std::string_view trimmed = jtf::trim_unicode_whitespace(goal);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

std::set<std::string> resolve_goal_set(const std::vector<std::string>& goals) {
  if (goals.empty()) {
    return {std::string(kGoalTrimUnusedPassInputs), std::string(kGoalReduceVariantCount),
            std::string(kGoalRemoveDeadParameters)};
  }
  // Goals that are all blank leave the set empty, so analyze_template runs nothing.
  std::vector<std::string> normalized = normalize_goals(goals);
  return std::set<std::string>(std::make_move_iterator(normalized.begin()), std::make_move_iterator(normalized.end()));
}

// The first row whose pass equals the name gives its family; if no row matches, the result is
// nullopt.
std::optional<std::string> render_pass_family(std::string_view pass) {
  for (const auto& row : kPassFamilies) {
    if (row.pass == pass) return std::string(row.family);
  }
  return std::nullopt;
}

// Only properties named exactly "uid" with a string Value count. The set views the node JSON, so
// the nodes must outlive it.
std::unordered_set<std::string_view> collect_uid_set(std::span<const jtf::Json> nodes) {
  std::unordered_set<std::string_view> uids;
  for (const auto& node : nodes) {
    for (const auto& property : jtf::json_array_elements(jtf::json_member(&node, "property"))) {
      const std::string* name = jtf::json_string_member(&property, "Name");
      if (name == nullptr || *name != "uid") continue;
      if (const std::string* value = jtf::json_string_member(&property, "Value")) uids.insert(*value);
    }
  }
  return uids;
}

// Entries without a string Name are skipped, and duplicate names collapse.
std::unordered_set<std::string_view> collect_object_names(std::span<const jtf::Json> entries) {
  std::unordered_set<std::string_view> names;
  for (const auto& entry : entries) {
    if (const std::string* name = jtf::json_string_member(&entry, "Name")) names.insert(*name);
  }
  return names;
}

TemplateAnalysis analyze_template(const jtf::Json& root, const std::set<std::string>& goals) {
  const TemplateView view = view_template(root);
  TemplateAnalysis analysis;
  // A fixed order, whatever order the goals were given in; it is the order of the findings.
  if (goals.contains(std::string(kGoalTrimUnusedPassInputs))) trim_unused_pass_inputs(view, analysis);
  if (goals.contains(std::string(kGoalReduceVariantCount))) reduce_variant_count(view, analysis);
  if (goals.contains(std::string(kGoalRemoveDeadParameters))) remove_dead_parameters(view, analysis);
  return analysis;
}

}  // namespace kesto
