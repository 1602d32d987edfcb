#pragma once
// The recipe "qv.material.recipe/v1alpha1" as eight typed records, read by the
// shared typed reader. Reading settles structure and JSON types only; what the
// values must be is the validation's business (recipe_validation.h).
//
// Fields are declared in the document's order: positions show in the
// "invalid length" texts of the positional form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/record_decl.h"

namespace kesto {

struct RecipeTemplate {
  std::string name;
  std::string output_path;
  std::string seed_template;
  bool create_default_instance = false;
  std::optional<std::string> default_instance_path;
};

struct RecipeCore {
  std::string shading_model;
  std::string material_effect;
  std::vector<std::string> material_usage;
  std::vector<std::string> supported_render_pass;
  bool support_bloom = false;
  std::int64_t render_queue = 0;
  std::int64_t sort_key = 0;
};

struct RecipeRenderState {
  bool alpha_blend_enable = false;
  std::string src_blend_factor;
  std::string dst_blend_factor;
  bool alpha_test_enable = false;
  double alpha_test_reference = 0.0;
  bool depth_test_enable = false;
  std::string depth_test_function;
  bool depth_write_enable = false;
  std::string cull_mode;
};

// `default` and `export` are C++ keywords, hence the trailing underscores.
struct RecipeParameter {
  std::string id;
  std::string display_name;
  std::string type;
  jtf::Json default_;
  bool export_ = false;
  std::string group;
  std::string comment;
};

struct RecipeGroup {
  std::string name;
  std::vector<std::string> parameters;
};

struct RecipeEffect {
  std::string type;
};

struct RecipeBuild {
  bool compile_shader = true;
  bool strict_validation = true;
  bool overwrite_existing = false;
  bool emit_debug_hlsl = false;
  bool emit_review_report = false;
};

struct EffectStackRecipe {
  std::string schema;
  std::string recipe_type;
  RecipeTemplate template_;
  RecipeCore core;
  RecipeRenderState render_state;
  std::vector<RecipeParameter> parameters;
  std::vector<RecipeGroup> groups;
  std::vector<RecipeEffect> effects;
  jtf::Json outputs;  // kept whole, null when absent
  RecipeBuild build;
};

}  // namespace kesto

#define KESTO_DECLARE_RECIPE_RECORD(Type)                         \
  template <>                                                     \
  struct jtf::RecordDecl<kesto::Type> {                           \
    static constexpr std::string_view name = #Type;               \
    static const std::vector<jtf::FieldDesc<kesto::Type>>& fields(); \
  };
KESTO_DECLARE_RECIPE_RECORD(RecipeTemplate)
KESTO_DECLARE_RECIPE_RECORD(RecipeCore)
KESTO_DECLARE_RECIPE_RECORD(RecipeRenderState)
KESTO_DECLARE_RECIPE_RECORD(RecipeParameter)
KESTO_DECLARE_RECIPE_RECORD(RecipeGroup)
KESTO_DECLARE_RECIPE_RECORD(RecipeEffect)
KESTO_DECLARE_RECIPE_RECORD(RecipeBuild)
KESTO_DECLARE_RECIPE_RECORD(EffectStackRecipe)
#undef KESTO_DECLARE_RECIPE_RECORD
