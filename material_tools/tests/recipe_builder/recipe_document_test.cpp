// What the recipe's field declarations decide: required keys, defaults and the
// positions that "invalid length" reports.

#include <string>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"
#include "json_text_files/typed_record.h"
#include "recipe_builder/recipe_document.h"

namespace kesto {
namespace {

using jtf::Json;
using jtf::testing::parse_or_fail;

// All nine render-state keys are needed, because a missing one is reported as a missing field, as
// a later case shows.
constexpr const char* kRenderState =
    R"({"alpha_blend_enable": false, "src_blend_factor": "One", "dst_blend_factor": "Zero",
        "alpha_test_enable": false, "alpha_test_reference": 0, "depth_test_enable": true,
        "depth_test_function": "LessEqual", "depth_write_enable": true, "cull_mode": "Back"})";

// The smallest document that reads.
Json minimal_recipe() {
  // Only the required sections are present. parameters, groups, effects and outputs are absent and
  // take their defaults, and the empty build object takes every build default.
  Json recipe = parse_or_fail(R"({
    "schema": "s", "recipe_type": "t",
    "template": {"name": "n", "output_path": "o", "seed_template": "s"},
    "core": {"shading_model": "Phong", "material_effect": "Default", "render_queue": 1, "sort_key": 2},
    "build": {}})");
  recipe["render_state"] = parse_or_fail(kRenderState);
  return recipe;
}

// Returns "read" on success and otherwise the error's display text, so each case compares one
// string.
std::string read_error(const Json& value) {
  auto read = jtf::read_record<EffectStackRecipe>(value);
  return read ? std::string("read") : read.error().display();
}

// compile_shader and strict_validation default to true. The other build flags default to false,
// and absent outputs read as JSON null.
TEST(RecipeDocument, SmallestDocumentTakesEveryDefault) {
  auto read = jtf::read_record<EffectStackRecipe>(minimal_recipe());
  ASSERT_TRUE(read) << read.error().display();
  const EffectStackRecipe& recipe = *read;
  EXPECT_FALSE(recipe.template_.create_default_instance);
  EXPECT_FALSE(recipe.template_.default_instance_path.has_value());
  EXPECT_TRUE(recipe.core.material_usage.empty());
  EXPECT_TRUE(recipe.core.supported_render_pass.empty());
  EXPECT_FALSE(recipe.core.support_bloom);
  EXPECT_TRUE(recipe.parameters.empty());
  EXPECT_TRUE(recipe.groups.empty());
  EXPECT_TRUE(recipe.effects.empty());
  EXPECT_TRUE(recipe.outputs.is_null());
  EXPECT_TRUE(recipe.build.compile_shader);
  EXPECT_TRUE(recipe.build.strict_validation);
  EXPECT_FALSE(recipe.build.overwrite_existing);
  EXPECT_FALSE(recipe.build.emit_debug_hlsl);
  EXPECT_FALSE(recipe.build.emit_review_report);
  EXPECT_EQ(recipe.render_state.alpha_test_reference, 0.0);
}

TEST(RecipeDocument, ParameterDefaultsAndKeptValues) {
  Json recipe = minimal_recipe();
  // The second parameter uses the seven-place positional form: id, display name, type, default,
  // export, group and comment. In the object form, an explicit null default is accepted, export
  // defaults to false and comment to the empty string.
  recipe["parameters"] = parse_or_fail(
      R"([{"id": "a", "display_name": "A", "type": "float", "default": null, "group": "g"},
          ["b", "B", "float4", [1, 0.5], true, "g", "note"]])");
  // outputs is kept as raw JSON, so mixed element types pass through unchanged.
  recipe["outputs"] = parse_or_fail(R"([1, "x"])");
  // An explicit null default_instance_path reads the same as an absent one.
  recipe["template"]["default_instance_path"] = nullptr;
  auto read = jtf::read_record<EffectStackRecipe>(recipe);
  ASSERT_TRUE(read) << read.error().display();
  ASSERT_EQ(read->parameters.size(), 2u);
  EXPECT_TRUE(read->parameters[0].default_.is_null());
  EXPECT_FALSE(read->parameters[0].export_);
  EXPECT_EQ(read->parameters[0].comment, "");
  EXPECT_EQ(read->parameters[1].default_, parse_or_fail("[1, 0.5]"));
  EXPECT_TRUE(read->parameters[1].export_);
  EXPECT_EQ(read->parameters[1].comment, "note");
  EXPECT_EQ(read->outputs, parse_or_fail(R"([1, "x"])"));
  EXPECT_FALSE(read->template_.default_instance_path.has_value());
}

TEST(RecipeDocument, PositionalDocumentReadsLikeTheObjectForm) {
  const Json object = minimal_recipe();
  Json positional = Json::array();
  // Positional order is schema, recipe_type, template, core and render_state, then parameters,
  // groups, effects, outputs and build, at indices 5 to 9.
  for (const char* key : {"schema", "recipe_type", "template", "core", "render_state"}) positional.push_back(object[key]);
  // Sections may take either form on their own.
  positional[2] = parse_or_fail(R"(["n", "o", "s"])");
  // Indices 5 to 8 get empty arrays, then outputs at index 8 becomes null, and build at index 9 is
  // an empty array that takes every build default.
  for (int i = 0; i < 4; ++i) positional.push_back(Json::array());
  positional[8] = nullptr;
  positional.push_back(Json::array());
  auto read = jtf::read_record<EffectStackRecipe>(positional);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->template_.seed_template, "s");
  EXPECT_EQ(read->core.sort_key, 2);
  EXPECT_TRUE(read->build.compile_shader);
}

struct ReadCase {
  const char* label;
  const char* patch;  // a JSON Patch applied to the smallest document
  const char* error;
};
// Gives gtest a readable description of each parameter in its output.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class RecipeReadErrors : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecipeReadErrors, ReportsTheFirstFault) {
  const ReadCase& c = GetParam();
  // Each case applies its patch to the smallest document and expects the exact first error text.
  const Json recipe = minimal_recipe().patch(parse_or_fail(c.patch));
  EXPECT_EQ(read_error(recipe), c.error) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, RecipeReadErrors,
    ::testing::Values(
        ReadCase{"build is required", R"([{"op": "remove", "path": "/build"}])", "missing field `build`"},
        ReadCase{"keys are case-sensitive",
                 R"([{"op": "move", "from": "/schema", "path": "/Schema"}])", "missing field `schema`"},
        ReadCase{"render queue as a float", R"([{"op": "replace", "path": "/core/render_queue", "value": 3000.0}])",
                 "invalid type: floating point `3000.0`, expected i64"},
        ReadCase{"render queue as a string", R"([{"op": "replace", "path": "/core/render_queue", "value": "3000"}])",
                 R"(invalid type: string "3000", expected i64)"},
        ReadCase{"sort key past i64",
                 R"([{"op": "replace", "path": "/core/sort_key", "value": 9223372036854775808}])",
                 "invalid value: integer `9223372036854775808`, expected i64"},
        ReadCase{"null parameter list", R"([{"op": "add", "path": "/parameters", "value": null}])",
                 "invalid type: null, expected a sequence"},
        ReadCase{"parameter without default",
                 R"([{"op": "add", "path": "/parameters",
                      "value": [{"id": "a", "display_name": "A", "type": "float", "group": "g"}]}])",
                 "missing field `default`"},
        ReadCase{"template as a string", R"([{"op": "replace", "path": "/template", "value": "abc"}])",
                 R"(invalid type: string "abc", expected struct RecipeTemplate)"},
        ReadCase{"group entry that is a number",
                 R"([{"op": "add", "path": "/groups", "value": [{"name": "g", "parameters": [1]}]}])",
                 "invalid type: integer `1`, expected a string"},
        ReadCase{"faulty build and core: build sorts first",
                 R"([{"op": "add", "path": "/build/compile_shader", "value": "yes"},
                     {"op": "replace", "path": "/core/sort_key", "value": 1.5}])",
                 R"(invalid type: string "yes", expected a boolean)"},
        ReadCase{"missing render state keys: the first declared one",
                 R"([{"op": "remove", "path": "/render_state/cull_mode"},
                     {"op": "remove", "path": "/render_state/alpha_test_reference"}])",
                 "missing field `alpha_test_reference`"},
        ReadCase{"template stopping after two values",
                 R"([{"op": "replace", "path": "/template", "value": ["n", "o"]}])",
                 "invalid length 2, expected struct RecipeTemplate with 5 elements"},
        ReadCase{"core stopping after two values",
                 R"([{"op": "replace", "path": "/core", "value": ["Phong", "Default"]}])",
                 "invalid length 5, expected struct RecipeCore with 7 elements"},
        ReadCase{"parameter stopping before its group",
                 R"([{"op": "add", "path": "/parameters", "value": [["a", "A", "float", 0]]}])",
                 "invalid length 5, expected struct RecipeParameter with 7 elements"},
        ReadCase{"empty group array", R"([{"op": "add", "path": "/groups", "value": [[]]}])",
                 "invalid length 0, expected struct RecipeGroup with 2 elements"},
        ReadCase{"empty effect array", R"([{"op": "add", "path": "/effects", "value": [[]]}])",
                 "invalid length 0, expected struct RecipeEffect with 1 element"},
        ReadCase{"build with six flags",
                 R"([{"op": "replace", "path": "/build", "value": [true, true, false, false, false, true]}])",
                 "invalid length 6, expected fewer elements in array"}),
    jtf::testing::name_from(&ReadCase::label));

TEST(RecipeDocument, PositionalDocumentCountsToBuild) {
  // Parameters to outputs, at indices 5 to 8, take defaults, but build at index 9 is required in
  // the positional form too, so a five-value document reports length 9.
  const Json five = parse_or_fail(
      R"(["s", "t", ["n", "o", "s"], ["Phong", "Default", [], [], false, 1, 2],
          [false, "One", "Zero", false, 0, true, "L", true, "Back"]])");
  EXPECT_EQ(read_error(five), "invalid length 9, expected struct EffectStackRecipe with 10 elements");
}

}  // namespace
}  // namespace kesto
