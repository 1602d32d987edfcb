// Recipe validation: the rows in their order, the three lists, path
// resolution against workspace_root and the seed stage.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"
#include "json_text_files/scratch_dir.h"
#include "recipe_builder/recipe_validation.h"

namespace kesto {
namespace {

using jtf::Json;
using jtf::testing::parse_or_fail;
using jtf::testing::ScratchDir;
namespace fs = std::filesystem;

// Two slots whose Type values float4 and float are what the seed stage expects for the clean
// recipe's Color and Range(0,1) parameters, so the stage finds nothing; the slot names play no
// part in that comparison.
constexpr const char* kMatchingSeed =
    R"({"TemplateParameters": [{"Name": "OldTint", "Type": "float4"}, {"Name": "OldGloss", "Type": "float"}]})";

// A recipe without any finding, given the path of a seed that matches it.
Json clean_recipe(const std::string& seed_path) {
  // Every row the validator checks holds a passing value here: two exported parameters both listed
  // in group Surface, one base_surface effect, Phong shading and only the Forward pass, so any
  // finding a test sees comes from its own change.
  Json recipe = parse_or_fail(R"json({
    "schema": "qv.material.recipe/v1alpha1",
    "recipe_type": "template.effect_stack",
    "template": {"name": "Hero", "output_path": "out/hero.mtp", "seed_template": ""},
    "core": {"shading_model": "Phong", "material_effect": "Default", "supported_render_pass": ["Forward"],
             "render_queue": 2000, "sort_key": 10},
    "render_state": {"alpha_blend_enable": false, "src_blend_factor": "One", "dst_blend_factor": "Zero",
                     "alpha_test_enable": false, "alpha_test_reference": 0.5, "depth_test_enable": true,
                     "depth_test_function": "LessEqual", "depth_write_enable": true, "cull_mode": "Back"},
    "parameters": [
      {"id": "tint", "display_name": "Tint", "type": "Color", "default": [1, 1, 1, 1], "export": true, "group": "Surface"},
      {"id": "gloss", "display_name": "Gloss", "type": "Range(0,1)", "default": 0.5, "export": true, "group": "Surface"}
    ],
    "groups": [{"name": "Surface", "parameters": ["tint", "gloss"]}],
    "effects": [{"type": "base_surface"}],
    "build": {}})json");
  // Set after parsing so a test can pass an absolute scratch path, a relative name for a workspace
  // root to resolve, or a file that does not exist.
  recipe["template"]["seed_template"] = seed_path;
  return recipe;
}

// Joins code and message with ": " so expectations compare whole findings in report order, and a
// mismatch prints readable lines.
std::vector<std::string> texts(const std::vector<ToolMessage>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(m.code + ": " + m.message);
  return out;
}

// The verdict error: whenever unsupported_features is non-empty it is reported after every other
// error, which is why the row test appends it last.
constexpr const char* kUnsupported =
    "recipe.builder_profile_unsupported: Current builder profile seed_parameter_remap/v1alpha1 cannot build this "
    "recipe deterministically yet.";

// Each test gets a fresh scratch directory holding seed.mtp with the matching seed; dir_ must stay
// declared before seed_, since members initialise in declaration order and seed_ writes into dir_.
class RecipeValidation : public ::testing::Test {
 protected:
  // validate_recipe returns either a report or a hard error; a hard error here fails the test and
  // yields an empty report, so the remaining expectations still run and show their own mismatches.
  ValidationReport validate(const Json& recipe, const std::optional<std::string>& root = std::nullopt) {
    auto report = validate_recipe(recipe, root);
    EXPECT_TRUE(report) << report.error().message;
    return report ? std::move(*report) : ValidationReport{};
  }
  // The patch is a list of add/replace operations with slash paths, applied to the clean recipe
  // whose seed is the fixture's matching file.
  Json recipe_with(const char* patch) const { return clean_recipe(seed_).patch(parse_or_fail(patch)); }

  ScratchDir dir_;
  std::string seed_ = dir_.write("seed.mtp", kMatchingSeed);
};

TEST_F(RecipeValidation, CleanRecipeIsSupportedAndLeftAsGiven) {
  const Json recipe = clean_recipe(seed_);
  // A root of only spaces leaves every path as written, the relative output_path included, so
  // normalized_recipe equals the input.
  const ValidationReport report = validate(recipe, "  ");
  EXPECT_TRUE(report.errors.empty()) << texts(report.errors).front();
  EXPECT_TRUE(report.warnings.empty());
  EXPECT_EQ(report.normalized_recipe, recipe);
  EXPECT_EQ(report.capability.builder_profile, "seed_parameter_remap/v1alpha1");
  EXPECT_TRUE(report.capability.supported);
  EXPECT_EQ(report.capability.reason,
            "Recipe fits the current seed-based parameter remap builder profile and can be materialized without "
            "rebuilding graph topology.");
  EXPECT_TRUE(report.capability.unsupported_features.empty());
}

// One patch and every finding it must produce, each list in the order the validator emits it.
struct RowsCase {
  const char* label;
  const char* patch;
  std::vector<std::string> errors;  // without the verdict's error, added when features are expected
  std::vector<std::string> warnings;
  std::vector<std::string> features;
};
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.label; }

class ValidationRows : public RecipeValidation, public ::testing::WithParamInterface<RowsCase> {};

// The verdict error is expected after all row errors, and supported must be false exactly when
// features are listed.
TEST_P(ValidationRows, FindEveryProblemInOrder) {
  const RowsCase& c = GetParam();
  const ValidationReport report = validate(recipe_with(c.patch));
  std::vector<std::string> errors = c.errors;
  if (!c.features.empty()) errors.push_back(kUnsupported);
  EXPECT_EQ(texts(report.errors), errors) << c.label;
  EXPECT_EQ(texts(report.warnings), c.warnings) << c.label;
  EXPECT_EQ(report.capability.unsupported_features, c.features) << c.label;
  EXPECT_EQ(report.capability.supported, c.features.empty()) << c.label;
  if (!c.features.empty()) {
    EXPECT_EQ(report.capability.reason,
              "Recipe requires graph/shader rebuilding beyond the current seed-parameter remap builder profile.");
  }
}

// Schema, recipe type, shading model and effect types compare exactly, so a trailing space or
// changed case fails; values of only spaces, a tab or U+3000 count as missing. Ids and group names
// are trimmed for the missing and duplicate checks, yet references compare as written, so " tint"
// is unknown and "Surface " matches no group. Glow, Bloom, support_bloom and export=false become
// features, build flags only warnings. In the last row the third parameter would give a seed count
// of 3 != 2, but the name error skips the seed stage.
INSTANTIATE_TEST_SUITE_P(
    Rows, ValidationRows,
    ::testing::Values(
        RowsCase{"template and core rows",
                 R"([{"op": "replace", "path": "/schema", "value": "qv.material.recipe/v1alpha1 "},
                     {"op": "replace", "path": "/recipe_type", "value": "Template.effect_stack"},
                     {"op": "replace", "path": "/template/name", "value": " \u3000"},
                     {"op": "replace", "path": "/template/output_path", "value": ""},
                     {"op": "replace", "path": "/template/seed_template", "value": "\t"},
                     {"op": "add", "path": "/template/create_default_instance", "value": true},
                     {"op": "add", "path": "/template/default_instance_path", "value": " "},
                     {"op": "replace", "path": "/core/shading_model", "value": "phong"},
                     {"op": "replace", "path": "/core/material_effect", "value": "Glow"},
                     {"op": "replace", "path": "/core/supported_render_pass", "value": ["Forward", "Bloom"]},
                     {"op": "add", "path": "/core/support_bloom", "value": true},
                     {"op": "replace", "path": "/parameters", "value": []},
                     {"op": "replace", "path": "/groups", "value": []},
                     {"op": "replace", "path": "/effects", "value": []}])",
                 {"recipe.schema_unsupported: Recipe schema must be qv.material.recipe/v1alpha1, got "
                  "qv.material.recipe/v1alpha1 .",
                  "recipe.type_unsupported: Recipe type must be template.effect_stack, got Template.effect_stack.",
                  "recipe.template_name_missing: template.name is required.",
                  "recipe.output_path_missing: template.output_path is required.",
                  "recipe.seed_template_missing: template.seed_template is required for the current builder profile.",
                  "recipe.default_instance_path_missing: template.default_instance_path is required when "
                  "create_default_instance=true.",
                  "recipe.shading_model_unsupported: Current builder profile only supports Phong or Unlit, got phong.",
                  "recipe.parameters_missing: parameters must contain at least one exported parameter."},
                 {"recipe.effects_empty: Recipe has no effects; current builder will treat it as a seed-parameter "
                  "remap only."},
                 {"material_effect=Glow", "supported_render_pass=Forward,Bloom (current builder only supports [Forward])",
                  "support_bloom=true"}},
        RowsCase{"parameter and group rows",
                 R"([{"op": "replace", "path": "/parameters", "value": [
                       {"id": " ", "display_name": "X", "type": "float", "default": 0, "export": true, "group": "Surface"},
                       {"id": "tint", "display_name": "Tint", "type": "Color", "default": 0, "export": true, "group": "Surface"},
                       {"id": " tint ", "display_name": " ", "type": "Cube", "default": 0, "group": ""},
                       {"id": "gloss", "display_name": "Gloss", "type": "float", "default": 0, "export": true, "group": "Surface "}]},
                     {"op": "replace", "path": "/groups", "value": [
                       {"name": "Surface", "parameters": ["tint", " tint", "nope"]},
                       {"name": " Surface ", "parameters": ["gloss"]},
                       {"name": "  ", "parameters": ["nope"]}]}])",
                 {"recipe.parameter_id_missing: Every parameter requires a non-empty id.",
                  "recipe.parameter_id_duplicate: Duplicate parameter id detected: tint.",
                  "recipe.parameter_display_name_missing: Parameter tint is missing display_name.",
                  "recipe.parameter_type_unsupported: Parameter tint uses unsupported type Cube.",
                  "recipe.parameter_group_missing: Parameter tint is missing a group.",
                  "recipe.group_parameter_unknown: Group Surface references unknown parameter id  tint.",
                  "recipe.group_parameter_unknown: Group Surface references unknown parameter id nope.",
                  "recipe.group_name_duplicate: Duplicate group name detected: Surface.",
                  "recipe.group_name_missing: Every group requires a non-empty name.",
                  "recipe.parameter_group_unknown: Parameter  tint  references missing group .",
                  "recipe.parameter_group_unknown: Parameter gloss references missing group Surface ."},
                 {"recipe.parameter_not_listed_in_group: Parameter   is not listed in groups[Surface].parameters and "
                  "will be appended automatically during build.",
                  "recipe.parameter_not_listed_in_group: Parameter  tint  is not listed in groups[].parameters and "
                  "will be appended automatically during build."},
                 {"parameter tint export=false"}},
        RowsCase{"a recipe without groups",
                 R"([{"op": "replace", "path": "/groups", "value": []}])",
                 {"recipe.parameter_group_unknown: Parameter tint references missing group Surface.",
                  "recipe.parameter_group_unknown: Parameter gloss references missing group Surface."},
                 {"recipe.parameter_not_listed_in_group: Parameter tint is not listed in groups[Surface].parameters "
                  "and will be appended automatically during build.",
                  "recipe.parameter_not_listed_in_group: Parameter gloss is not listed in groups[Surface].parameters "
                  "and will be appended automatically during build."},
                 {}},
        RowsCase{"effects, outputs and build flags; the seed stage still runs",
                 R"([{"op": "replace", "path": "/effects", "value": [{"type": "Base_Surface"}, {"type": "base_surface"}]},
                     {"op": "add", "path": "/outputs", "value": {"a": 1, "b": 2}},
                     {"op": "replace", "path": "/build", "value": {"compile_shader": false, "strict_validation": false,
                        "emit_debug_hlsl": true, "emit_review_report": true}}])",
                 {},
                 {"recipe.emit_debug_hlsl_unimplemented: emit_debug_hlsl was requested, but the current "
                  "build_template implementation does not emit files yet.",
                  "recipe.emit_review_report_unimplemented: emit_review_report was requested, but the current "
                  "build_template implementation does not write a review report yet.",
                  "recipe.compile_shader_disabled_seed_preserved: compile_shader=false is ignored for the current "
                  "builder profile because the seed .mtp keeps its serialized Shader payload.",
                  "recipe.strict_validation_relaxed: strict_validation=false is currently advisory only. Non-fatal "
                  "normalization warnings are still reported, but builder-profile hard blockers will continue to "
                  "fail the build."},
                 {"effect:Base_Surface", "outputs graph remap beyond base_surface"}},
        RowsCase{"an error stops the seed stage but leaves the profile supported",
                 R"([{"op": "replace", "path": "/template/name", "value": ""},
                     {"op": "add", "path": "/parameters/-", "value": {"id": "extra", "display_name": "E",
                        "type": "float", "default": 0, "export": true, "group": "Surface"}}])",
                 {"recipe.template_name_missing: template.name is required."},
                 {"recipe.parameter_not_listed_in_group: Parameter extra is not listed in groups[Surface].parameters "
                  "and will be appended automatically during build."},
                 {}}),
    jtf::testing::name_from(&RowsCase::label));

struct OutputsCase {
  const char* label;
  const char* outputs;
  bool needs_remap;
};
void PrintTo(const OutputsCase& c, std::ostream* os) { *os << c.label; }

class OutputsRow : public RecipeValidation, public ::testing::WithParamInterface<OutputsCase> {};

// Among objects only one whose sole key diffuse holds an object with from_effect exactly the
// string base_surface passes, and extra keys inside diffuse are ignored; an empty object, an array
// or a number raise nothing.
TEST_P(OutputsRow, OnlyDiffuseFromBaseSurfacePasses) {
  Json recipe = clean_recipe(seed_);
  recipe["outputs"] = parse_or_fail(GetParam().outputs);
  const auto features = validate(recipe).capability.unsupported_features;
  EXPECT_EQ(features, GetParam().needs_remap ? std::vector<std::string>{"outputs graph remap beyond base_surface"}
                                             : std::vector<std::string>{})
      << GetParam().outputs;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputsRow,
    ::testing::Values(
        OutputsCase{"diffuse_from_base_surface", R"({"diffuse": {"from_effect": "base_surface", "blend": "x"}})",
                    false},
        OutputsCase{"empty_object", "{}", false}, OutputsCase{"array", R"(["normal"])", false},
        OutputsCase{"number", "7", false},
        OutputsCase{"effect_name_case_differs", R"({"diffuse": {"from_effect": "Base_surface"}})", true},
        OutputsCase{"effect_in_an_array", R"({"diffuse": {"from_effect": ["base_surface"]}})", true},
        OutputsCase{"diffuse_as_text", R"({"diffuse": "base_surface"})", true},
        OutputsCase{"second_output", R"({"diffuse": {"from_effect": "base_surface"}, "normal": {}})", true}),
    jtf::testing::name_from(&OutputsCase::label));

TEST_F(RecipeValidation, WorkspaceRootResolvesTheTemplatePathsOnly) {
  Json recipe = clean_recipe("seed.mtp");
  // An absolute output_path is left unchanged.
  recipe["template"]["output_path"] = "/abs/out.mtp";
  // Joined as written: the leading space and the "./" segment survive resolution.
  recipe["template"]["default_instance_path"] = " inst/./a.mil";
  // Holds the same relative name but lies outside template, so it is not resolved.
  recipe["parameters"][0]["comment"] = "seed.mtp";
  const std::string root = dir_.path().string();

  // The spaces around the root are trimmed before joining.
  const ValidationReport report = validate(recipe, " " + root + " ");
  // The resolved seed path is the one that the seed stage reads.
  EXPECT_TRUE(report.errors.empty()) << texts(report.errors).front();
  Json expected = recipe;
  expected["template"]["seed_template"] = root + "/seed.mtp";
  expected["template"]["default_instance_path"] = root + "/ inst/./a.mil";
  EXPECT_EQ(report.normalized_recipe, expected);

  // A root ending in a slash gets no second slash.
  const ValidationReport slash = validate(clean_recipe("seed.mtp"), root + "/");
  EXPECT_EQ(slash.normalized_recipe["template"]["seed_template"], root + "/seed.mtp");
}

// Plain joining: ".." is not collapsed, a trailing slash on the root is not doubled, a path
// starting with "/" replaces the root, and a leading backslash is not taken as a root.
TEST(RecipePaths, JoinKeepsWhatIsWritten) {
  EXPECT_EQ(resolve_recipe_path("/ws", "a/../b.mtp"), "/ws/a/../b.mtp");
  EXPECT_EQ(resolve_recipe_path("/ws/", "b.mtp"), "/ws/b.mtp");
  EXPECT_EQ(resolve_recipe_path("ws", "/abs/b.mtp"), "/abs/b.mtp");
  EXPECT_EQ(resolve_recipe_path("ws", "\\b.mtp"), "ws/\\b.mtp");
}

struct HardCase {
  const char* label;
  const char* recipe;
  std::optional<std::string> root;
  const char* message;
};
void PrintTo(const HardCase& c, std::ostream* os) { *os << c.label; }

class HardFailures : public ::testing::TestWithParam<HardCase> {};

// Each of these returns an error in place of a report, of kind InvalidInput.
TEST_P(HardFailures, EndWithoutAReport) {
  const auto report = validate_recipe(parse_or_fail(GetParam().recipe), GetParam().root);
  ASSERT_FALSE(report) << GetParam().label;
  EXPECT_EQ(report.error().kind, ToolErrorKind::InvalidInput);
  EXPECT_EQ(report.error().message, GetParam().message);
}

// A non-object root and a template that is not an object are caught with their own messages;
// otherwise the recipe goes through a typed parse whose message follows "parse recipe: ". The
// numeric seed is given a root to show that resolution passes over a non-string seed and leaves
// the failure to that parse.
INSTANTIATE_TEST_SUITE_P(
    Recipe, HardFailures,
    ::testing::Values(HardCase{"array", "[]", std::nullopt, "recipe must be a JSON object"},
                      HardCase{"null", "null", std::nullopt, "recipe must be a JSON object"},
                      HardCase{"no template", R"({"schema": 1})", std::nullopt, "recipe.template must be an object"},
                      HardCase{"template string", R"({"template": "t"})", std::nullopt,
                               "recipe.template must be an object"},
                      HardCase{"numeric seed left alone by the resolution",
                               R"({"template": {"name": "n", "output_path": "o", "seed_template": 5}})", "/ws",
                               "parse recipe: invalid type: integer `5`, expected a string"},
                      HardCase{"missing name", R"({"template": {}})", std::nullopt,
                               "parse recipe: missing field `name`"}),
    jtf::testing::name_from(&HardCase::label));

struct SeedCase {
  const char* label;
  const char* seed;
  std::vector<std::string> features;
};
void PrintTo(const SeedCase& c, std::ostream* os) { *os << c.label; }

class SeedStage : public RecipeValidation, public ::testing::WithParamInterface<SeedCase> {};

// support_bloom forces an unsupported verdict, showing that seed-stage findings come after the row
// features and that a seed mismatch adds features but no error beyond the verdict.
TEST_P(SeedStage, ComparesSlotsWithParameters) {
  const std::string seed = dir_.write("other.mtp", GetParam().seed);
  Json recipe = clean_recipe(seed);
  recipe["core"]["support_bloom"] = true;
  const ValidationReport report = validate(recipe);
  std::vector<std::string> features = {"support_bloom=true"};
  features.insert(features.end(), GetParam().features.begin(), GetParam().features.end());
  EXPECT_EQ(report.capability.unsupported_features, features) << GetParam().label;
  EXPECT_EQ(texts(report.errors), std::vector<std::string>{kUnsupported});
}

// The stage compares slot count, then each slot's Type as written against the parameter's mapped
// type, case-sensitively; slots need no Name, and a slot that is not an object counts as an empty
// type.
INSTANTIATE_TEST_SUITE_P(
    Seed, SeedStage,
    ::testing::Values(
        SeedCase{"matching", kMatchingSeed, {}},
        SeedCase{"three slots", R"({"TemplateParameters": [{"Type": "float4"}, {"Type": "float"}, 1]})",
                 {"seed parameter count 3 != recipe parameter count 2"}},
        SeedCase{"seed types compared as written",
                 R"({"TemplateParameters": [{"Name": "a", "Type": "Float4"}, "float"]})",
                 {"seed slot 0 type Float4 != recipe parameter tint type float4",
                  "seed slot 1 type  != recipe parameter gloss type float"}}),
    jtf::testing::name_from(&SeedCase::label));

// Unlike the slot comparison, which an earlier error skips, a missing seed file is reported even
// alongside other errors, and in both runs as the last one.
TEST_F(RecipeValidation, MissingSeedIsAnErrorWhateverElseWasFound) {
  for (const bool other_error : {false, true}) {
    Json recipe = clean_recipe((dir_.path() / "nowhere.mtp").string());
    if (other_error) recipe["schema"] = "x";
    const auto errors = texts(validate(recipe).errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(),
              "recipe.seed_template_not_found: Seed template was not found: " + (dir_.path() / "nowhere.mtp").string() +
                  ".");
  }
}

// A seed that exists but cannot be read or parsed ends validation with an error instead of a
// report: a directory gives an Io error carrying the operating system's message, while a
// non-object root, a TemplateParameters that is not an array, or broken JSON give InvalidInput.
TEST_F(RecipeValidation, UnreadableSeedEndsTheValidation) {
  struct Case {
    std::string seed;
    ToolErrorKind kind;
    std::string message;
  };
  // A directory with a seed's name exists on disk, so the not-found check passes and the read
  // itself fails.
  fs::create_directory(dir_.path() / "folder.mtp");
  const std::string folder = (dir_.path() / "folder.mtp").string();
  const std::vector<Case> cases = {
      {folder, ToolErrorKind::Io, "read template '" + folder + "': Is a directory (os error 21)"},
      {dir_.write("a.mtp", "[]"), ToolErrorKind::InvalidInput, "seed .mtp root is not an object"},
      {dir_.write("b.mtp", R"({"TemplateParameters": {}})"), ToolErrorKind::InvalidInput,
       "seed .mtp TemplateParameters payload is missing"},
      {dir_.write("c.mtp", "{"), ToolErrorKind::InvalidInput,
       "parse .mtp json: EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : cases) {
    const auto report = validate_recipe(clean_recipe(c.seed), std::nullopt);
    ASSERT_FALSE(report) << c.seed;
    EXPECT_EQ(report.error().kind, c.kind);
    EXPECT_EQ(report.error().message, c.message);
  }
}

// Type names are trimmed and matched case-insensitively, so " Range(0,1) " and "VECTOR2" pass;
// cube textures, int, an empty type and an unclosed "Range(" do not.
TEST(RecipeParameterTypes, SupportedAfterNormalisation) {
  for (const char* type : {"float", " Range(0,1) ", "VECTOR2", "float3", "Color", "2D", "tex2dlod"}) {
    EXPECT_TRUE(is_supported_recipe_parameter_type(type)) << type;
  }
  for (const char* type : {"Cube", "texcube", "int", "", "Range("}) {
    EXPECT_FALSE(is_supported_recipe_parameter_type(type)) << type;
  }
}

}  // namespace
}  // namespace kesto
