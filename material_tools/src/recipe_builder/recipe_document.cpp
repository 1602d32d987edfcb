/*
 * Field tables that tell the shared typed reader how each of the eight recipe records maps JSON
 * keys to struct members. Each entry is either required or defaulted, and a defaulted entry
 * carries the value used when its key is absent. Nested records such as template, core,
 * render_state and build, and the elements of parameters, groups and effects, are read through
 * their own tables. Each table is a function-local static, built on the first call and returned by
 * reference afterwards.
 */
#include "recipe_builder/recipe_document.h"

#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace jtf {

using namespace kesto;

// Only the three paths are required. A template without create_default_instance reads as false,
// and one without default_instance_path reads as an empty optional.
const std::vector<FieldDesc<RecipeTemplate>>& RecordDecl<RecipeTemplate>::fields() {
  using R = RecipeTemplate;
  static const std::vector<FieldDesc<R>> table = {
      required_field("name", &R::name),
      required_field("output_path", &R::output_path),
      required_field("seed_template", &R::seed_template),
      defaulted_field("create_default_instance", &R::create_default_instance, false),
      // Defaulted, not merely optional: a positional template may stop after
      // its three paths.
      defaulted_field("default_instance_path", &R::default_instance_path, std::optional<std::string>{}),
  };
  return table;
}

// shading_model, material_effect, render_queue and sort_key are required. Missing usage and pass
// lists become empty, and a missing support_bloom becomes false.
const std::vector<FieldDesc<RecipeCore>>& RecordDecl<RecipeCore>::fields() {
  using R = RecipeCore;
  static const std::vector<FieldDesc<R>> table = {
      required_field("shading_model", &R::shading_model),
      required_field("material_effect", &R::material_effect),
      defaulted_field("material_usage", &R::material_usage, std::vector<std::string>{}),
      defaulted_field("supported_render_pass", &R::supported_render_pass, std::vector<std::string>{}),
      defaulted_field("support_bloom", &R::support_bloom, false),
      required_field("render_queue", &R::render_queue),
      required_field("sort_key", &R::sort_key),
  };
  return table;
}

// All nine render-state fields are required, so a render_state lacking any one of these keys fails
// to read.
const std::vector<FieldDesc<RecipeRenderState>>& RecordDecl<RecipeRenderState>::fields() {
  using R = RecipeRenderState;
  static const std::vector<FieldDesc<R>> table = {
      required_field("alpha_blend_enable", &R::alpha_blend_enable),
      required_field("src_blend_factor", &R::src_blend_factor),
      required_field("dst_blend_factor", &R::dst_blend_factor),
      required_field("alpha_test_enable", &R::alpha_test_enable),
      required_field("alpha_test_reference", &R::alpha_test_reference),
      required_field("depth_test_enable", &R::depth_test_enable),
      required_field("depth_test_function", &R::depth_test_function),
      required_field("depth_write_enable", &R::depth_write_enable),
      required_field("cull_mode", &R::cull_mode),
  };
  return table;
}

// default is read as a raw Json value, so any JSON type is accepted at this stage. export falls
// back to false and comment to an empty string.
const std::vector<FieldDesc<RecipeParameter>>& RecordDecl<RecipeParameter>::fields() {
  using R = RecipeParameter;
  static const std::vector<FieldDesc<R>> table = {
      required_field("id", &R::id),
      required_field("display_name", &R::display_name),
      required_field("type", &R::type),
      required_field("default", &R::default_),
      defaulted_field("export", &R::export_, false),
      required_field("group", &R::group),
      defaulted_field("comment", &R::comment, std::string()),
  };
  return table;
}

// A group without a parameters key reads as having no parameters.
const std::vector<FieldDesc<RecipeGroup>>& RecordDecl<RecipeGroup>::fields() {
  using R = RecipeGroup;
  static const std::vector<FieldDesc<R>> table = {
      required_field("name", &R::name),
      defaulted_field("parameters", &R::parameters, std::vector<std::string>{}),
  };
  return table;
}

// An effect record carries a single required field, type.
const std::vector<FieldDesc<RecipeEffect>>& RecordDecl<RecipeEffect>::fields() {
  using R = RecipeEffect;
  static const std::vector<FieldDesc<R>> table = {
      required_field("type", &R::type),
  };
  return table;
}

// Every build flag is defaulted, so an empty build object reads as compile_shader and
// strict_validation true and the other three flags false.
const std::vector<FieldDesc<RecipeBuild>>& RecordDecl<RecipeBuild>::fields() {
  using R = RecipeBuild;
  static const std::vector<FieldDesc<R>> table = {
      defaulted_field("compile_shader", &R::compile_shader, true),
      defaulted_field("strict_validation", &R::strict_validation, true),
      defaulted_field("overwrite_existing", &R::overwrite_existing, false),
      defaulted_field("emit_debug_hlsl", &R::emit_debug_hlsl, false),
      defaulted_field("emit_review_report", &R::emit_review_report, false),
  };
  return table;
}

// schema, recipe_type, template, core, render_state and build are required, with build itself
// required even though all its fields default. Missing parameter, group and effect lists become
// empty, and a missing outputs becomes a null Json.
const std::vector<FieldDesc<EffectStackRecipe>>& RecordDecl<EffectStackRecipe>::fields() {
  using R = EffectStackRecipe;
  static const std::vector<FieldDesc<R>> table = {
      required_field("schema", &R::schema),
      required_field("recipe_type", &R::recipe_type),
      required_field("template", &R::template_),
      required_field("core", &R::core),
      required_field("render_state", &R::render_state),
      defaulted_field("parameters", &R::parameters, std::vector<RecipeParameter>{}),
      defaulted_field("groups", &R::groups, std::vector<RecipeGroup>{}),
      defaulted_field("effects", &R::effects, std::vector<RecipeEffect>{}),
      defaulted_field("outputs", &R::outputs, Json()),
      required_field("build", &R::build),
  };
  return table;
}

}  // namespace jtf
