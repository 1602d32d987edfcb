/*
 * Tests the argument records in tool_args, which are read from a JSON object by jtf::read_record,
 * and the JSON schemas published for them. A parameterized table pins the exact first error for
 * each record. It shows that keys are checked in sorted order and that a type error beats a
 * missing required field. Further tests pin defaults, skipped unknown or miscased keys, texts kept
 * as given, the optimize goals, the ordering of overrides, and recipes passed through untouched.
 * The schema tests compare printed schemas, fields shared across tools, and that every schema
 * default equals what reading an empty object gives.
 */
#include "tool_args/tool_args.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"
#include "json_text_files/typed_record.h"

namespace kesto {
namespace {

using jtf::Json;
using jtf::testing::parse_or_fail;

// The reading error of a record, or "" when it reads.
template <class R>
std::string reading_error(const Json& args) {
  // Folding success into "" lets one table column hold the expected outcome for every record type.
  auto record = jtf::read_record<R>(args);
  return record ? std::string() : record.error().display();
}

struct ReadingCase {
  const char* what;
  std::function<std::string(const Json&)> read;
  const char* args;
  const char* error;
};
// gtest uses this to print a failing case by its label, not as raw struct bytes.
void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.what; }

class ArgumentReadingErrors : public ::testing::TestWithParam<ReadingCase> {};

// The rows show the order: "include_graph" is reported before "template_path", "instance_path"
// before "overwrite", and "output_path" before "surface_path", so keys are checked alphabetically.
// A null "overwrite" is reported before the missing required "template_path".
TEST_P(ArgumentReadingErrors, ReportsTheFirstFailureInKeyOrder) {
  const ReadingCase& c = GetParam();
  EXPECT_EQ(c.read(parse_or_fail(c.args)), c.error) << c.args;
}

// Each reading_error instantiation decays to a function pointer, which the table wraps in
// ReadingCase's std::function.
const auto parse_args = reading_error<ParseTemplateArgs>;
const auto export_args = reading_error<ExportHlslArgs>;
const auto review_args = reading_error<ReviewTemplateArgs>;
const auto optimize_args = reading_error<OptimizeTemplateArgs>;
const auto instance_args = reading_error<CreateInstanceArgs>;
const auto editor_args = reading_error<ListEditorNodesArgs>;
const auto surface_args = reading_error<NormalizeSurfaceArgs>;
const auto package_args = reading_error<LoadSurfacePackageArgs>;
const auto validate_args = reading_error<ValidateRecipeArgs>;
const auto build_args = reading_error<BuildTemplateArgs>;

// Null is refused for fields that are plain strings or booleans, such as template_path even beside
// valid content. Optional fields accept it as absent, as later tests show. Key names are
// case-sensitive, so "Editor_source_dir" leaves editor_source_dir missing.
INSTANTIATE_TEST_SUITE_P(
    AllRecords, ArgumentReadingErrors,
    ::testing::Values(
        ReadingCase{"null path", parse_args, R"({"template_path": null})", "invalid type: null, expected a string"},
        ReadingCase{"null path beside content", parse_args, R"({"template_path": null, "template_content": "{}"})",
                    "invalid type: null, expected a string"},
        ReadingCase{"include_graph sorts before template_path", parse_args,
                    R"({"template_path": 5, "include_graph": "x"})", R"(invalid type: string "x", expected a boolean)"},
        ReadingCase{"label given a map", parse_args, R"({"template_label": {}})", "invalid type: map, expected a string"},
        ReadingCase{"content given a float", parse_args, R"({"template_content": 1.5})",
                    "invalid type: floating point `1.5`, expected a string"},
        ReadingCase{"emit_files as text", export_args, R"({"emit_files": "true"})",
                    R"(invalid type: string "true", expected a boolean)"},
        ReadingCase{"emit_files as number", export_args, R"({"emit_files": 1})",
                    "invalid type: integer `1`, expected a boolean"},
        ReadingCase{"output_dir as list", export_args, R"({"output_dir": ["a"]})",
                    "invalid type: sequence, expected a string"},
        ReadingCase{"null review goal", review_args, R"({"review_goal": null})", "invalid type: null, expected a string"},
        ReadingCase{"null goals", optimize_args, R"({"goals": null})", "invalid type: null, expected a sequence"},
        ReadingCase{"number among goals", optimize_args, R"({"goals": ["reduce_variant_count", 7]})",
                    "invalid type: integer `7`, expected a string"},
        ReadingCase{"apply as number", optimize_args, R"({"apply": 1})", "invalid type: integer `1`, expected a boolean"},
        ReadingCase{"instance without anything", instance_args, "{}", "missing field `template_path`"},
        ReadingCase{"instance without instance path", instance_args, R"({"template_path": "a.mtp"})",
                    "missing field `instance_path`"},
        ReadingCase{"type error before missing field", instance_args, R"({"overwrite": null})",
                    "invalid type: null, expected a boolean"},
        ReadingCase{"instance_path sorts before overwrite", instance_args,
                    R"({"template_path": "a", "instance_path": 3, "overwrite": "yes"})",
                    "invalid type: integer `3`, expected a string"},
        ReadingCase{"overrides as list", instance_args,
                    R"({"template_path": "a", "instance_path": "b", "parameter_overrides": []})",
                    "invalid type: sequence, expected a map"},
        ReadingCase{"null sub-material name", instance_args,
                    R"({"template_path": "a", "instance_path": "b", "sub_material_name": null})",
                    "invalid type: null, expected a string"},
        ReadingCase{"editor dir missing", editor_args, R"({"Editor_source_dir": "src"})",
                    "missing field `editor_source_dir`"},
        ReadingCase{"null surface path", surface_args, R"({"surface_path": null})", "invalid type: null, expected a string"},
        ReadingCase{"output_path sorts before surface_path", surface_args, R"({"surface_path": null, "output_path": 2})",
                    "invalid type: integer `2`, expected a string"},
        ReadingCase{"null package path", package_args, R"({"package_path": null})",
                    "invalid type: null, expected a string"},
        ReadingCase{"package content as boolean", package_args, R"({"package_content": false})",
                    "invalid type: boolean `false`, expected a string"},
        ReadingCase{"validate without recipe", validate_args, R"({"workspace_root": "w"})", "missing field `recipe`"},
        ReadingCase{"build without recipe", build_args, "{}", "missing field `recipe`"},
        ReadingCase{"workspace root as number", build_args, R"({"recipe": {}, "workspace_root": 4})",
                    "invalid type: integer `4`, expected a string"}),
    jtf::testing::name_from(&ReadingCase::what));

// On failure this records a non-fatal error, shows the reader's message, and returns a
// default-built R, so the caller's later checks still run.
template <class R>
R read_ok(std::string_view text) {
  auto record = jtf::read_record<R>(parse_or_fail(text));
  EXPECT_TRUE(record.has_value()) << (record ? "" : record.error().display());
  // Moving out of the rvalue result avoids copying records that hold Json values and maps.
  return record ? std::move(record).value() : R{};
}

// Five of the six include_ flags default to true; only include_custom_functions defaults to false.
TEST(TemplateAnalysisArgs, EmptyObjectTakesEveryDefault) {
  const auto parse = read_ok<ParseTemplateArgs>("{}");
  EXPECT_EQ(parse.template_path, "");
  EXPECT_FALSE(parse.template_content.has_value());
  EXPECT_FALSE(parse.template_label.has_value());
  EXPECT_EQ((std::vector<bool>{parse.include_graph, parse.include_shader_ir, parse.include_runtime_variant_summary,
                               parse.include_parameter_defaults, parse.include_custom_functions,
                               parse.include_hlsl_exportability}),
            (std::vector<bool>{true, true, true, true, false, true}));

  const auto exported = read_ok<ExportHlslArgs>("{}");
  EXPECT_FALSE(exported.emit_files);
  EXPECT_FALSE(exported.output_dir.has_value());

  const auto review = read_ok<ReviewTemplateArgs>("{}");
  EXPECT_FALSE(review.include_hlsl);
  EXPECT_FALSE(review.include_recipe);
  EXPECT_EQ(review.review_goal, "");
}

// The miscased "Template_Path" is skipped, so template_path keeps its "" default. The extra nested
// value is not inspected. A null template_content reads as absent.
TEST(TemplateAnalysisArgs, UnknownAndMiscasedKeysAreSkipped) {
  const auto args = read_ok<ParseTemplateArgs>(
      R"({"Template_Path": "x.mtp", "extra": [1, {"deep": null}], "include_graph": false, "template_content": null})");
  EXPECT_EQ(args.template_path, "");
  EXPECT_FALSE(args.include_graph);
  EXPECT_FALSE(args.template_content.has_value());
}

// No trimming is done, and an empty label is kept as present rather than treated as absent.
TEST(TemplateAnalysisArgs, TextsAreKeptExactly) {
  const auto args = read_ok<ReviewTemplateArgs>(
      R"({"template_path": "  a.mtp ", "template_label": "", "review_goal": " Perf "})");
  EXPECT_EQ(args.template_path, "  a.mtp ");
  EXPECT_EQ(args.template_label, std::optional<std::string>(""));
  EXPECT_EQ(args.review_goal, " Perf ");
}

// The default list applies only when "goals" is missing. An empty list stays empty. Padded names,
// unknown names and duplicates are kept, so the enum in the schema is not enforced by reading.
TEST(OptimizeArgs, GoalsDefaultOnlyWhenAbsent) {
  EXPECT_EQ(read_ok<OptimizeTemplateArgs>("{}").goals, default_optimize_goals());
  EXPECT_TRUE(read_ok<OptimizeTemplateArgs>(R"({"goals": []})").goals.empty());
  EXPECT_EQ(read_ok<OptimizeTemplateArgs>(R"({"goals": ["reduce_variant_count", " remove_dead_parameters ", "x", "x"]})")
                .goals,
            (std::vector<std::string>{"reduce_variant_count", " remove_dead_parameters ", "x", "x"}));
  EXPECT_EQ(default_optimize_goals(),
            (std::vector<std::string>{"trim_unused_pass_inputs", "reduce_variant_count", "remove_dead_parameters"}));
}

// "Goals" differs from "goals" only in case and is skipped, even though its value 3 is the wrong
// type. So goals keeps its default and apply is still read.
TEST(OptimizeArgs, NamedReaderMatchesTheGenericOne) {
  auto args = optimize_template_args_from_object(parse_or_fail(R"({"apply": true, "Goals": 3})"));
  ASSERT_TRUE(args.has_value());
  EXPECT_TRUE(args->apply);
  EXPECT_EQ(args->goals, default_optimize_goals());
  EXPECT_EQ(create_instance_args_from_object(parse_or_fail("{}")).error().display(), "missing field `template_path`");
  // An empty editor_source_dir reads; only a missing key is an error.
  EXPECT_EQ(list_editor_nodes_args_from_object(parse_or_fail(R"({"editor_source_dir": ""})"))->editor_source_dir, "");
}

// The overrides map iterates in key order, so the empty key comes first. Any JSON value, including
// null and nested objects, is kept as given. The inner "Path" key is not case-checked.
TEST(CreateInstanceArgs, OverridesKeepEveryValueOrderedByKey) {
  const auto args = read_ok<CreateInstanceArgs>(R"({
    "template_path": "t.mtp", "instance_path": "i.mil",
    "parameter_overrides": {"b": [1, 2, 3, 4], "a": null, "c": {"Path": "x"}, "": 0.5}
  })");
  std::vector<std::string> keys;
  for (const auto& [key, value] : args.parameter_overrides) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "a", "b", "c"}));
  EXPECT_TRUE(args.parameter_overrides.at("a").is_null());
  EXPECT_EQ(args.parameter_overrides.at("b"), parse_or_fail("[1, 2, 3, 4]"));
  EXPECT_EQ(args.parameter_overrides.at("c"), parse_or_fail(R"({"Path": "x"})"));
  EXPECT_EQ(args.sub_material_name, "");
  EXPECT_FALSE(args.overwrite);
}

// The recipe is kept as any JSON value, even null or text, so checking its shape is left to the
// recipe tools.
TEST(RecipeArgs, RecipeIsHandedOnWhateverItHolds) {
  for (const char* recipe : {"null", "\"text\"", "[1]", R"({"template": {"seed_template": "s.mtp"}})"}) {
    const auto args = read_ok<ValidateRecipeArgs>(std::string(R"({"recipe": )") + recipe + "}");
    EXPECT_EQ(args.recipe, parse_or_fail(recipe));
  }
  // For the optional workspace_root, null reads as absent and white space is kept as a present
  // value.
  EXPECT_FALSE(read_ok<BuildTemplateArgs>(R"({"recipe": {}, "workspace_root": null})").workspace_root.has_value());
  EXPECT_EQ(read_ok<BuildTemplateArgs>(R"({"recipe": {}, "workspace_root": "  "})").workspace_root,
            std::optional<std::string>("  "));
}

TEST(SurfaceArgs, EmptyObjectReadsWithNothingGiven) {
  const auto surface = read_ok<NormalizeSurfaceArgs>(R"({"surface_path": "a.msf", "surface_content": null})");
  EXPECT_EQ(surface.surface_path, "a.msf");
  EXPECT_FALSE(surface.surface_content.has_value());
  EXPECT_FALSE(surface.output_path.has_value());
  const auto package = read_ok<LoadSurfacePackageArgs>("{}");
  EXPECT_EQ(package.package_path, "");
  EXPECT_FALSE(package.package_content.has_value());
  EXPECT_FALSE(package.package_label.has_value());
}

// ---- schemas --------------------------------------------------------------------

TEST(ArgumentSchemas, OptimizeSchemaPrintsInKeyOrder) {
  EXPECT_EQ(jtf::write_pretty(optimize_template_input_schema()), R"({
  "additionalProperties": false,
  "anyOf": [
    {
      "required": [
        "template_path"
      ]
    },
    {
      "required": [
        "template_content"
      ]
    }
  ],
  "properties": {
    "apply": {
      "default": false,
      "description": "Apply safe fixes in place when a real template_path is available",
      "type": "boolean"
    },
    "goals": {
      "default": [
        "trim_unused_pass_inputs",
        "reduce_variant_count",
        "remove_dead_parameters"
      ],
      "items": {
        "enum": [
          "trim_unused_pass_inputs",
          "reduce_variant_count",
          "remove_dead_parameters"
        ],
        "type": "string"
      },
      "type": "array"
    },
    "template_content": {
      "description": "Inline .mtp file content when no real filesystem path is available",
      "type": "string"
    },
    "template_label": {
      "description": "Display-only label used for inline template content",
      "type": "string"
    },
    "template_path": {
      "description": "Absolute or workspace-relative path to the .mtp file",
      "type": "string"
    }
  },
  "type": "object"
})");
}

// Compact output has no spaces. The engine metadata schema accepts no properties at all.
TEST(ArgumentSchemas, CompactFormsOfTheSmallSchemas) {
  EXPECT_EQ(jtf::write_compact(engine_metadata_input_schema()),
            R"({"additionalProperties":false,"properties":{},"type":"object"})");
  EXPECT_EQ(jtf::write_compact(recipe_input_schema()),
            R"({"additionalProperties":false,"properties":{"recipe":{"description":"Recipe object following )"
            R"(qv.material.recipe/v1alpha1","type":"object"},"workspace_root":{"description":"Optional base path )"
            R"(used to resolve relative recipe paths","type":"string"}},"required":["recipe"],"type":"object"})");
  // Json's operator[] is chained to reach the nested parameter_overrides entry.
  EXPECT_EQ(jtf::write_compact(create_instance_input_schema()["properties"]["parameter_overrides"]),
            R"({"default":{},"type":"object"})");
}

TEST(ArgumentSchemas, RecipeToolsPublishOneSchema) { EXPECT_EQ(build_template_input_schema(), recipe_input_schema()); }

// export, review and optimize must publish the same path, content and label entries as parse. They
// must also share the anyOf rule that one of path or content is required, and the same
// additionalProperties setting.
TEST(ArgumentSchemas, TemplateToolsShareTheirInputEntries) {
  const Json parse = parse_template_input_schema();
  for (const Json& other : {export_hlsl_input_schema(), review_template_input_schema(), optimize_template_input_schema()}) {
    for (const char* key : {"template_path", "template_content", "template_label"}) {
      EXPECT_EQ(other["properties"][key], parse["properties"][key]) << key;
    }
    EXPECT_EQ(other["anyOf"], parse["anyOf"]);
    EXPECT_EQ(other["additionalProperties"], parse["additionalProperties"]);
  }
}

// Every `default` a schema states is the value reading gives an absent field.
TEST(ArgumentSchemas, DefaultsMatchTheRecords) {
  const auto parse = read_ok<ParseTemplateArgs>("{}");
  const Json parse_props = parse_template_input_schema()["properties"];
  EXPECT_EQ(parse_props["include_graph"]["default"], parse.include_graph);
  EXPECT_EQ(parse_props["include_shader_ir"]["default"], parse.include_shader_ir);
  EXPECT_EQ(parse_props["include_runtime_variant_summary"]["default"], parse.include_runtime_variant_summary);
  EXPECT_EQ(parse_props["include_parameter_defaults"]["default"], parse.include_parameter_defaults);
  EXPECT_EQ(parse_props["include_custom_functions"]["default"], parse.include_custom_functions);
  EXPECT_EQ(parse_props["include_hlsl_exportability"]["default"], parse.include_hlsl_exportability);

  const Json goals = optimize_template_input_schema()["properties"]["goals"];
  // Json is built from the vector so the string list can be compared with the schema's array.
  EXPECT_EQ(goals["default"], Json(default_optimize_goals()));
  EXPECT_EQ(goals["items"]["enum"], Json(default_optimize_goals()));

  const auto review = read_ok<ReviewTemplateArgs>("{}");
  EXPECT_EQ(review_template_input_schema()["properties"]["review_goal"]["default"], review.review_goal);
}

}  // namespace
}  // namespace kesto
