/*
 * Checks an effect-stack recipe in JSON form against the seed-parameter-remap builder profile and
 * turns every problem into a coded message instead of stopping at the first one. validate_recipe
 * resolves the template paths in the JSON against the workspace root, parses the result into an
 * EffectStackRecipe, then runs check_document and check_seed in that order on one shared Checks
 * accumulator. Anything the profile cannot build is gathered as a feature. Any feature at all
 * marks the capability unsupported and adds one aggregate error. run_validate_recipe reduces the
 * report to a result whose ok flag means no errors, and the record declarations at the end list
 * the JSON fields of that result.
 */
#include "recipe_builder/recipe_validation.h"

#include <set>
#include <utility>

#include <fmt/format.h>

#include "common/parameter_type.h"
#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/paths.h"
#include "json_text_files/text.h"
#include "json_text_files/typed_record.h"
#include "recipe_builder/recipe_document.h"
#include "template/template_loader.h"

namespace kesto {

namespace {

// Compared by exact text, so any other version string or a differently cased value is rejected.
constexpr std::string_view kRecipeSchema = "qv.material.recipe/v1alpha1";
constexpr std::string_view kRecipeType = "template.effect_stack";
constexpr std::string_view kSupportedReason =
    "Recipe fits the current seed-based parameter remap builder profile and can be materialized without "
    "rebuilding graph topology.";
constexpr std::string_view kUnsupportedReason =
    "Recipe requires graph/shader rebuilding beyond the current seed-parameter remap builder profile.";

// The trimmed copy is used for emptiness and duplicate checks on ids, group names and the
// workspace root.
std::string trimmed(std::string_view text) { return std::string(jtf::trim_unicode_whitespace(text)); }

// Yields exactly one entry per slot, so that index k here matches recipe parameter k in
// check_seed; a non-array input gives an empty list.
std::vector<std::string> collect_slot_texts(const jtf::Json& slots, const char* key) {
  std::vector<std::string> texts;
  if (!slots.is_array()) return texts;
  texts.reserve(slots.size());
  for (const auto& slot : slots) {
    std::string text;
    if (slot.is_object()) {
      const auto found = slot.find(key);
      if (found != slot.end() && found->is_string()) text = found->get<std::string>();
    }
    // An unusable slot still gets an empty entry, which keeps the positions aligned instead of
    // shifting later slots down.
    texts.push_back(std::move(text));
  }
  return texts;
}

// Resolves the template's three paths in the copy, in place.
void resolve_template_paths(jtf::Json& template_section, const std::string& root) {
  for (const char* key : {"output_path", "seed_template", "default_instance_path"}) {
    const auto found = template_section.find(key);
    // Missing, non-string and blank paths are left untouched so that check_document still reports
    // them as missing rather than seeing a bare root.
    if (found == template_section.end() || !found->is_string()) continue;
    const std::string& path = found->get_ref<const std::string&>();
    if (jtf::is_blank(path)) continue;
    *found = resolve_recipe_path(root, path);
  }
}

// Whether `outputs` asks for more than diffuse taken from the base surface.
bool outputs_need_graph_remap(const jtf::Json& outputs) {
  // A non-object, including an absent null value, asks for nothing extra.
  if (!outputs.is_object()) return false;
  for (const auto& [key, value] : outputs.items()) {
    // For example, {"diffuse":{"from_effect":"base_surface"}} gives false, while adding any
    // "normal" key or pointing diffuse at another effect gives true; an empty object gives false.
    if (key != "diffuse" || !value.is_object()) return true;
    const auto from = value.find("from_effect");
    if (from == value.end() || !from->is_string() || from->get_ref<const std::string&>() != "base_surface") {
      return true;
    }
  }
  return false;
}

// Collects the verdicts of both check stages; features are not errors in themselves, but
// validate_recipe turns any non-empty list into an unsupported capability.
class Checks {
 public:
  void error(std::string code, std::string message) { errors.push_back({std::move(code), std::move(message)}); }
  void warning(std::string code, std::string message) { warnings.push_back({std::move(code), std::move(message)}); }
  void feature(std::string text) { features.push_back(std::move(text)); }

  std::vector<ToolMessage> errors;
  std::vector<ToolMessage> warnings;
  std::vector<std::string> features;
};

// Runs every check without returning early, so one report lists all problems; a parameter with a
// blank id is skipped only for its own per-parameter checks.
void check_document(const EffectStackRecipe& recipe, Checks& checks) {
  const RecipeTemplate& tmpl = recipe.template_;
  const RecipeCore& core = recipe.core;

  if (recipe.schema != kRecipeSchema) {
    checks.error("recipe.schema_unsupported",
                 fmt::format("Recipe schema must be {}, got {}.", kRecipeSchema, recipe.schema));
  }
  if (recipe.recipe_type != kRecipeType) {
    checks.error("recipe.type_unsupported",
                 fmt::format("Recipe type must be {}, got {}.", kRecipeType, recipe.recipe_type));
  }
  if (jtf::is_blank(tmpl.name)) checks.error("recipe.template_name_missing", "template.name is required.");
  if (jtf::is_blank(tmpl.output_path)) checks.error("recipe.output_path_missing", "template.output_path is required.");
  if (jtf::is_blank(tmpl.seed_template)) {
    checks.error("recipe.seed_template_missing", "template.seed_template is required for the current builder profile.");
  }
  // default_instance_path is optional in general and required only when an instance is to be
  // created.
  if (tmpl.create_default_instance && (!tmpl.default_instance_path || jtf::is_blank(*tmpl.default_instance_path))) {
    checks.error("recipe.default_instance_path_missing",
                 "template.default_instance_path is required when create_default_instance=true.");
  }
  if (core.shading_model != "Phong" && core.shading_model != "Unlit") {
    checks.error("recipe.shading_model_unsupported",
                 fmt::format("Current builder profile only supports Phong or Unlit, got {}.", core.shading_model));
  }
  if (core.material_effect != "Default") checks.feature(fmt::format("material_effect={}", core.material_effect));
  // The list must be exactly ["Forward"]; an empty list or ["Forward","Shadow"] both become a
  // feature.
  if (core.supported_render_pass != std::vector<std::string>{"Forward"}) {
    checks.feature(fmt::format("supported_render_pass={} (current builder only supports [Forward])",
                               fmt::join(core.supported_render_pass, ",")));
  }
  if (core.support_bloom) checks.feature("support_bloom=true");
  if (recipe.parameters.empty()) {
    checks.error("recipe.parameters_missing", "parameters must contain at least one exported parameter.");
  }

  std::set<std::string> parameter_ids;
  for (const RecipeParameter& parameter : recipe.parameters) {
    const std::string id = trimmed(parameter.id);
    if (id.empty()) {
      checks.error("recipe.parameter_id_missing", "Every parameter requires a non-empty id.");
      continue;
    }
    // insert returns false for an id seen before, and the duplicate still goes through the
    // remaining checks, so it can add further errors.
    if (!parameter_ids.insert(id).second) {
      checks.error("recipe.parameter_id_duplicate", fmt::format("Duplicate parameter id detected: {}.", id));
    }
    if (jtf::is_blank(parameter.display_name)) {
      checks.error("recipe.parameter_display_name_missing", fmt::format("Parameter {} is missing display_name.", id));
    }
    if (!is_supported_recipe_parameter_type(parameter.type)) {
      checks.error("recipe.parameter_type_unsupported",
                   fmt::format("Parameter {} uses unsupported type {}.", id, parameter.type));
    }
    if (!parameter.export_) checks.feature(fmt::format("parameter {} export=false", id));
    if (jtf::is_blank(parameter.group)) {
      checks.error("recipe.parameter_group_missing", fmt::format("Parameter {} is missing a group.", id));
    }
  }

  std::set<std::string> group_names;
  std::set<std::string> grouped_ids;
  for (const RecipeGroup& group : recipe.groups) {
    const std::string name = trimmed(group.name);
    if (name.empty()) {
      checks.error("recipe.group_name_missing", "Every group requires a non-empty name.");
      continue;
    }
    if (!group_names.insert(name).second) {
      checks.error("recipe.group_name_duplicate", fmt::format("Duplicate group name detected: {}.", name));
    }
    // Entries are compared as written: an entry with a stray blank names no parameter.
    for (const std::string& entry : group.parameters) {
      // parameter_ids is complete at this point because the parameter loop above has already
      // finished.
      if (parameter_ids.count(entry) != 0) {
        grouped_ids.insert(entry);
      } else {
        checks.error("recipe.group_parameter_unknown",
                     fmt::format("Group {} references unknown parameter id {}.", name, entry));
      }
    }
  }

  // Runs as a second pass because group_names must hold every group before membership can be
  // tested; here the stored id and group texts are used, not the trimmed ones.
  for (const RecipeParameter& parameter : recipe.parameters) {
    if (group_names.count(parameter.group) == 0) {
      checks.error("recipe.parameter_group_unknown",
                   fmt::format("Parameter {} references missing group {}.", parameter.id, parameter.group));
    }
    // Only a warning, since the parameter still belongs to a group through its own group field.
    if (grouped_ids.count(parameter.id) == 0) {
      checks.warning("recipe.parameter_not_listed_in_group",
                     fmt::format("Parameter {} is not listed in groups[{}].parameters and will be appended "
                                 "automatically during build.",
                                 parameter.id, parameter.group));
    }
  }

  if (recipe.effects.empty()) {
    checks.warning("recipe.effects_empty",
                   "Recipe has no effects; current builder will treat it as a seed-parameter remap only.");
  }
  for (const RecipeEffect& effect : recipe.effects) {
    // Every effect other than base_surface counts as a feature, so a recipe passes only with
    // base_surface effects or none at all.
    if (effect.type != "base_surface") checks.feature(fmt::format("effect:{}", effect.type));
  }
  if (outputs_need_graph_remap(recipe.outputs)) checks.feature("outputs graph remap beyond base_surface");

  const RecipeBuild& build = recipe.build;
  // The four build flags below produce warnings only, never features, so they never block a build.
  if (build.emit_debug_hlsl) {
    checks.warning("recipe.emit_debug_hlsl_unimplemented",
                   "emit_debug_hlsl was requested, but the current build_template implementation does not emit "
                   "files yet.");
  }
  if (build.emit_review_report) {
    checks.warning("recipe.emit_review_report_unimplemented",
                   "emit_review_report was requested, but the current build_template implementation does not "
                   "write a review report yet.");
  }
  if (!build.compile_shader) {
    checks.warning("recipe.compile_shader_disabled_seed_preserved",
                   "compile_shader=false is ignored for the current builder profile because the seed .mtp keeps "
                   "its serialized Shader payload.");
  }
  if (!build.strict_validation) {
    checks.warning("recipe.strict_validation_relaxed",
                   "strict_validation=false is currently advisory only. Non-fatal normalization warnings are "
                   "still reported, but builder-profile hard blockers will continue to fail the build.");
  }
}

// Compares the seed's slots with the recipe's parameters, once the recipe is
// otherwise free of errors.
ToolResult<void> check_seed(const EffectStackRecipe& recipe, Checks& checks, std::optional<jtf::Json>* seed_document) {
  const std::string& seed_path = recipe.template_.seed_template;
  const bool seed_exists = jtf::metadata_readable(seed_path);
  // The seed is read only when check_document found no errors, and seed_document is then left
  // unset. A blank path is not reported again here because check_document already flagged it.
  if (!checks.errors.empty() || !seed_exists) {
    if (!seed_exists && !jtf::is_blank(seed_path)) {
      checks.error("recipe.seed_template_not_found", fmt::format("Seed template was not found: {}.", seed_path));
    }
    return {};
  }
  // A seed that cannot be read or parsed aborts the whole validation as a ToolError instead of
  // becoming a report entry.
  auto seed = read_template_file(seed_path);
  if (!seed) return tool_error(std::move(seed).error());
  if (!seed->is_object()) return tool_error(ToolError::invalid_input("seed .mtp root is not an object"));
  const auto slots = seed->find("TemplateParameters");
  if (slots == seed->end() || !slots->is_array()) {
    return tool_error(ToolError::invalid_input("seed .mtp TemplateParameters payload is missing"));
  }
  const std::vector<std::string> seed_types = collect_parameter_types(*slots);
  // Types are compared slot by slot only when the counts match; for example, 3 seed slots against
  // 2 parameters gives a single count feature and no type comparisons.
  if (seed_types.size() != recipe.parameters.size()) {
    checks.feature(fmt::format("seed parameter count {} != recipe parameter count {}", seed_types.size(),
                               recipe.parameters.size()));
  } else {
    for (std::size_t i = 0; i < recipe.parameters.size(); ++i) {
      const RecipeParameter& parameter = recipe.parameters[i];
      // The recipe type is normalised, but the seed's Type text is compared exactly as stored.
      const std::string type = normalize_parameter_type(parameter.type);
      if (type != seed_types[i]) {
        checks.feature(fmt::format("seed slot {} type {} != recipe parameter {} type {}", i, seed_types[i],
                                   parameter.id, type));
      }
    }
  }
  // The parsed seed is handed over even when this stage added features, so the caller must still
  // check the report's errors.
  if (seed_document) *seed_document = std::move(*seed);
  return {};
}

}  // namespace

std::string resolve_recipe_path(std::string_view root, std::string_view path) {
  // Only a leading '/' counts as absolute; every other path, such as "a/b", is joined onto root
  // with jtf::path_join.
  if (!path.empty() && path.front() == '/') return std::string(path);
  return jtf::path_join(root, path);
}

BuilderCapability seed_remap_capability() {
  // Supported is true and the list of unsupported features is empty.
  return BuilderCapability{std::string(kSeedRemapProfile), true, std::string(kSupportedReason), {}};
}

std::vector<std::string> collect_parameter_names(const jtf::Json& slots) { return collect_slot_texts(slots, "Name"); }
std::vector<std::string> collect_parameter_types(const jtf::Json& slots) { return collect_slot_texts(slots, "Type"); }

bool is_supported_recipe_parameter_type(std::string_view type_text) {
  const std::string type = normalize_parameter_type(type_text);
  return type == "float" || type == "float2" || type == "float3" || type == "float4" || type == "tex2d";
}

// The recipe is taken by value and moved into the report once its template paths are rewritten, so
// the caller receives the normalised form.
ToolResult<ValidationReport> validate_recipe(jtf::Json recipe, const std::optional<std::string>& workspace_root,
                                             std::optional<jtf::Json>* seed_document) {
  std::optional<std::string> root;
  // A blank root is treated the same as no root, and the paths are then left relative.
  if (workspace_root && !jtf::is_blank(*workspace_root)) root = trimmed(*workspace_root);

  jtf::Json normalized = std::move(recipe);
  if (!normalized.is_object()) return tool_error(ToolError::invalid_input("recipe must be a JSON object"));
  const auto template_section = normalized.find("template");
  if (template_section == normalized.end() || !template_section->is_object()) {
    return tool_error(ToolError::invalid_input("recipe.template must be an object"));
  }
  // Paths are resolved before the typed parse, so check_seed opens the seed at its
  // workspace-resolved location.
  if (root) resolve_template_paths(*template_section, *root);

  auto typed = jtf::read_record<EffectStackRecipe>(normalized);
  if (!typed) return tool_error(ToolError::invalid_input("parse recipe: " + typed.error().display()));

  Checks checks;
  check_document(*typed, checks);
  // The order matters because check_seed reads checks.errors to decide whether the seed is worth
  // opening.
  auto seed_checked = check_seed(*typed, checks, seed_document);
  if (!seed_checked) return tool_error(std::move(seed_checked).error());

  ValidationReport report;
  report.normalized_recipe = std::move(normalized);
  // For example, a recipe whose only feature is support_bloom=true gets supported=false, lists
  // that feature, and receives the builder_profile_unsupported error, so ok ends up false.
  if (checks.features.empty()) {
    report.capability = seed_remap_capability();
  } else {
    report.capability = BuilderCapability{std::string(kSeedRemapProfile), false, std::string(kUnsupportedReason),
                                          std::move(checks.features)};
    checks.error("recipe.builder_profile_unsupported",
                 fmt::format("Current builder profile {} cannot build this recipe deterministically yet.",
                             report.capability.builder_profile));
  }
  report.warnings = std::move(checks.warnings);
  report.errors = std::move(checks.errors);
  return report;
}

ToolResult<ValidateRecipeResult> run_validate_recipe(const ValidateRecipeArgs& args) {
  // No seed_document pointer is passed here, so a seed that was read is simply dropped.
  auto report = validate_recipe(args.recipe, args.workspace_root);
  if (!report) return tool_error(std::move(report).error());
  ValidateRecipeResult result;
  // Warnings never affect ok; only errors do, including the aggregate profile error.
  result.ok = report->errors.empty();
  result.normalized_recipe = std::move(report->normalized_recipe);
  result.capability = std::move(report->capability);
  result.warnings = std::move(report->warnings);
  result.errors = std::move(report->errors);
  return result;
}

jtf::Result<jtf::Json, std::string> serialize_validate_recipe_result(ValidateRecipeResult&& result) {
  // The moved result is converted through the RecordDecl field list for ValidateRecipeResult
  // declared below.
  return jtf::to_json_value(std::move(result));
}

}  // namespace kesto

const std::vector<jtf::FieldDesc<kesto::BuilderCapability>>& jtf::RecordDecl<kesto::BuilderCapability>::fields() {
  using R = kesto::BuilderCapability;
  // The static vector is built once on first use and then shared; the field order here is the
  // order in which the entries are written.
  static const std::vector<FieldDesc<R>> f = {
      required_field("builder_profile", &R::builder_profile),
      required_field("supported", &R::supported),
      required_field("reason", &R::reason),
      required_field("unsupported_features", &R::unsupported_features),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::ValidateRecipeResult>>& jtf::RecordDecl<kesto::ValidateRecipeResult>::fields() {
  using R = kesto::ValidateRecipeResult;
  // Every field is required, including schema, which keeps its default text unless it is
  // overwritten.
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("ok", &R::ok),
      required_field("normalized_recipe", &R::normalized_recipe),
      required_field("capability", &R::capability),
      required_field("warnings", &R::warnings),
      required_field("errors", &R::errors),
  };
  return f;
}
