// material_validate_recipe and material_build_template as a user runs them:
// results, statuses, and what ends up on disk.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "json_text_files/json.h"

namespace kesto::e2e {
namespace {

using jtf::Json;
namespace fs = std::filesystem;

// Reads a file from the fixture's "recipe" folder.
std::string recipe_fixture(const std::string& name) { return read_file(fixtures_dir() / "recipe" / name); }

// Matches the seed fixture: two slots, float4 then float.
Json hero_recipe() {
  // Both paths are relative and resolve against workspace_root. The build requests a review
  // report, so every result carries kReviewWarning. The "gloss" parameter's display name "Tint"
  // reappears as the instance's second Paramtable name.
  return parse_or_fail(R"json({
    "schema": "qv.material.recipe/v1alpha1",
    "recipe_type": "template.effect_stack",
    "template": {"name": "Hero", "output_path": "out/deep/hero.mtp", "seed_template": "seed.mtp"},
    "core": {"shading_model": "Phong", "material_effect": "Default",
             "material_usage": ["StaticModel", "SkeletonModel"], "supported_render_pass": ["Forward"],
             "render_queue": 2450, "sort_key": -3},
    "render_state": {"alpha_blend_enable": true, "src_blend_factor": "SrcAlpha", "dst_blend_factor": "InvSrcAlpha",
                     "alpha_test_enable": false, "alpha_test_reference": 0, "depth_test_enable": true,
                     "depth_test_function": "LessEqual", "depth_write_enable": false, "cull_mode": "Back"},
    "parameters": [
      {"id": "tint", "display_name": "Tint Color", "type": "Color", "default": [1, 0.5, 0, 1], "export": true,
       "group": "Surface", "comment": "albedo"},
      {"id": "gloss", "display_name": "Tint", "type": "Range(0,1)", "default": 0.25, "export": true,
       "group": "Surface"}
    ],
    "groups": [{"name": "Surface", "parameters": ["tint", "gloss"]}],
    "effects": [{"type": "base_surface"}],
    "build": {"emit_review_report": true}})json");
}

// run_cli gets no working directory here, so the recipe's relative paths resolve only through
// workspace_root.
CliRun invoke(const std::string& tool, const Json& recipe, const fs::path& workspace_root) {
  Json args = Json::object();
  args["recipe"] = recipe;
  args["workspace_root"] = workspace_root.string();
  return run_cli({"invoke", tool, "--args-json", jtf::write_compact(args)});
}

// This is the warning every result gets while build.emit_review_report is true, which hero_recipe
// sets.
const Json kReviewWarning = Json::parse(
    R"([{"code": "recipe.emit_review_report_unimplemented", "message": "emit_review_report was requested, but the current build_template implementation does not write a review report yet."}])");

// The normalized recipe is the input with its output and seed paths made absolute under the
// workspace root. The whole stdout is compared byte for byte with the pretty-printed result plus a
// line feed.
TEST(ValidateRecipe, ReportsResultsAndFailures) {
  ScratchDir dir;
  dir.write("seed.mtp", recipe_fixture("seed.mtp"));

  const CliRun clean = invoke("material_validate_recipe", hero_recipe(), dir.path());
  ASSERT_EQ(clean.status, 0) << clean.err;
  Json expected_recipe = hero_recipe();
  expected_recipe["template"]["output_path"] = (dir.path() / "out/deep/hero.mtp").string();
  expected_recipe["template"]["seed_template"] = (dir.path() / "seed.mtp").string();
  Json expected = Json::object();
  expected["schema"] = "qv.material.validate_recipe.result/v1alpha1";
  expected["ok"] = true;
  expected["normalized_recipe"] = expected_recipe;
  expected["capability"] = parse_or_fail(R"({"builder_profile": "seed_parameter_remap/v1alpha1", "supported": true,
      "reason": "Recipe fits the current seed-based parameter remap builder profile and can be materialized without rebuilding graph topology.",
      "unsupported_features": []})");
  expected["warnings"] = kReviewWarning;
  expected["errors"] = Json::array();
  EXPECT_EQ(clean.out, jtf::write_pretty(expected) + "\n");

  Json bloom = hero_recipe();
  bloom["core"]["support_bloom"] = true;
  // The dotted tool name runs validation too. An unsupported feature is reported with status 0 and
  // ok false, not as a failure.
  const CliRun unsupported = invoke("material.validate_recipe", bloom, dir.path());
  ASSERT_EQ(unsupported.status, 0) << unsupported.err;
  const Json result = parse_or_fail(unsupported.out);
  EXPECT_EQ(result["ok"], false);
  EXPECT_EQ(result["capability"]["supported"], false);
  EXPECT_EQ(result["capability"]["unsupported_features"], parse_or_fail(R"(["support_bloom=true"])"));
  EXPECT_EQ(result["errors"][0]["code"], "recipe.builder_profile_unsupported");

  // A recipe that is not an object is a hard failure: status 1 and an "Error: " line.
  const CliRun refused = run_cli({"invoke", "material_validate_recipe", "--args-json", R"({"recipe": [1]})"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: recipe must be a JSON object\n");
}

// The missing out/deep folders are created. The file equals the pretty-printed fixture without a
// final line feed, unlike the optimizer's rewrite. The result's generated_template prints to the
// same text.
TEST(BuildTemplate, WritesTheSeedRemappedUnderTheWorkspaceRoot) {
  ScratchDir dir;
  dir.write("seed.mtp", recipe_fixture("seed.mtp"));

  const CliRun run = invoke("material_build_template", hero_recipe(), dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path output = dir.path() / "out/deep/hero.mtp";
  // Number kinds as written in the recipe, keys in byte order, no final line feed.
  const std::string expected_text = jtf::write_pretty(parse_or_fail(recipe_fixture("built.mtp")));
  EXPECT_EQ(read_file(output), expected_text);

  const Json result = parse_or_fail(run.out);
  EXPECT_EQ(result["schema"], "qv.material.build_template.result/v1alpha1");
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["template_path"], output.string());
  EXPECT_EQ(result["instance_path"], nullptr);
  EXPECT_EQ(result["review_report_path"], nullptr);
  EXPECT_EQ(result["capability"]["supported"], true);
  EXPECT_EQ(jtf::write_pretty(result["generated_template"]), expected_text);
  EXPECT_EQ(result["warnings"], kReviewWarning);
  EXPECT_EQ(result["errors"], Json::array());
}

// An unsupported shading model yields errors in the result, a null for every output field, and no
// folder on disk.
TEST(BuildTemplate, ValidationErrorsWriteNothing) {
  ScratchDir dir;
  dir.write("seed.mtp", recipe_fixture("seed.mtp"));
  Json recipe = hero_recipe();
  recipe["core"]["shading_model"] = "Fur";

  const CliRun run = invoke("material_build_template", recipe, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const Json result = parse_or_fail(run.out);
  EXPECT_EQ(result["ok"], false);
  for (const char* key : {"template_path", "instance_path", "review_report_path", "generated_template"}) {
    EXPECT_EQ(result[key], nullptr) << key;
  }
  EXPECT_EQ(result["errors"], parse_or_fail(R"([{"code": "recipe.shading_model_unsupported",
      "message": "Current builder profile only supports Phong or Unlit, got Fur."}])"));
  EXPECT_EQ(result["warnings"], kReviewWarning);
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

// Without overwrite_existing, the result names the existing path, reports build.output_exists, and
// keeps the old bytes. With it, the file is replaced.
TEST(BuildTemplate, ExistingOutputIsReplacedOnlyWhenAllowed) {
  ScratchDir dir;
  dir.write("seed.mtp", recipe_fixture("seed.mtp"));
  const fs::path output = dir.write("hero.mtp", "old bytes");
  Json recipe = hero_recipe();
  recipe["template"]["output_path"] = "hero.mtp";

  const CliRun kept = invoke("material_build_template", recipe, dir.path());
  ASSERT_EQ(kept.status, 0) << kept.err;
  const Json result = parse_or_fail(kept.out);
  EXPECT_EQ(result["ok"], false);
  EXPECT_EQ(result["template_path"], output.string());
  EXPECT_EQ(result["generated_template"], nullptr);
  EXPECT_EQ(result["capability"]["supported"], true);
  EXPECT_EQ(result["warnings"], kReviewWarning);
  EXPECT_EQ(result["errors"], Json::array({{{"code", "build.output_exists"},
                                            {"message", "Output template already exists: " + output.string() +
                                                            "; set build.overwrite_existing=true to replace it."}}}));
  EXPECT_EQ(read_file(output), "old bytes");

  recipe["build"]["overwrite_existing"] = true;
  const CliRun replaced = invoke("material_build_template", recipe, dir.path());
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(parse_or_fail(replaced.out)["ok"], true);
  EXPECT_EQ(read_file(output), jtf::write_pretty(parse_or_fail(recipe_fixture("built.mtp"))));

  // The seed itself may be the output.
  recipe["template"]["output_path"] = "seed.mtp";
  // Building over the seed works: the seed is read before it is replaced, so it ends up equal to
  // the other built template.
  const CliRun over_seed = invoke("material_build_template", recipe, dir.path());
  ASSERT_EQ(over_seed.status, 0) << over_seed.err;
  EXPECT_EQ(read_file(dir.path() / "seed.mtp"), read_file(output));
}

// A folder at the output path counts as existing. With overwrite allowed, the write fails hard
// with status 1 instead.
TEST(BuildTemplate, OutputFolderCannotBeOverwritten) {
  ScratchDir dir;
  dir.write("seed.mtp", recipe_fixture("seed.mtp"));
  fs::create_directory(dir.path() / "hero.mtp");
  Json recipe = hero_recipe();
  recipe["template"]["output_path"] = "hero.mtp";
  EXPECT_EQ(parse_or_fail(invoke("material_build_template", recipe, dir.path()).out)["errors"][0]["code"],
            "build.output_exists");

  recipe["build"]["overwrite_existing"] = true;
  const CliRun run = invoke("material_build_template", recipe, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: write template '" + (dir.path() / "hero.mtp").string() +
                         "': Is a directory (os error 21)\n");
}

// Each broken seed fails with status 1, and no output folder is left. The last seed lacks Name in
// its second slot.
TEST(BuildTemplate, SeedsThatCannotBeBuiltLeaveNoOutput) {
  struct Case {
    const char* seed;
    const char* error;
  };
  const std::vector<Case> cases = {
      {R"({"Shader": "x", "TemplateParameters": [{"Type": "float4"}, {"Type": "float"}]})",
       "seed .mtp Shader payload is missing"},
      // The shader checks come before the slot checks.
      {R"({"Shader": {}, "TemplateParameters": [{"Type": "float4"}, {"Type": "float"}]})",
       "seed .mtp Shader.MaterialSurface payload is missing"},
      {R"({"Shader": {"MaterialSurface": {}}, "TemplateParameters": [{"Name": "A", "Type": "float4"}, {"Type": "float"}]})",
       "seed template parameter slot is missing Name"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("seed.mtp", c.seed);
    const CliRun run = invoke("material_build_template", hero_recipe(), dir.path());
    EXPECT_EQ(run.status, 1) << c.seed;
    EXPECT_EQ(run.err, std::string("Error: ") + c.error + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
  }
}

// An empty prefix gives a seed without Globalsetting, and the built template gains none. A
// non-object Globalsetting is carried over unchanged.
TEST(BuildTemplate, GlobalSettingsAreWrittenOnlyIntoAnObject) {
  for (const char* global_settings : {"", R"("Globalsetting": [1, "Tint"], )"}) {
    ScratchDir dir;
    dir.write("seed.mtp", std::string("{") + global_settings +
                              R"("Shader": {"MaterialSurface": {}},
                                 "TemplateParameters": [{"Name": "A", "Type": "float4"}, {"Name": "B", "Type": "float"}]})");
    const CliRun run = invoke("material_build_template", hero_recipe(), dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Json built = parse_or_fail(run.out)["generated_template"];
    if (*global_settings == '\0') {
      EXPECT_FALSE(built.contains("Globalsetting"));
    } else {
      EXPECT_EQ(built["Globalsetting"], parse_or_fail(R"([1, "Tint"])"));
    }
  }
}

// The instance points at the absolute template path, is named after the template's stem, and takes
// its render queue from core.render_queue.
TEST(BuildTemplate, CreatesTheDefaultInstanceFromTheWrittenTemplate) {
  ScratchDir dir;
  dir.write("seed.mtp", recipe_fixture("seed.mtp"));
  Json recipe = hero_recipe();
  recipe["template"]["create_default_instance"] = true;
  recipe["template"]["default_instance_path"] = "inst/hero.mil";

  const CliRun run = invoke("material_build_template", recipe, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const Json result = parse_or_fail(run.out);
  const fs::path instance = dir.path() / "inst/hero.mil";
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["instance_path"], instance.string());
  EXPECT_EQ(result["warnings"], kReviewWarning);
  const Json document = parse_or_fail(read_file(instance));
  const Json& sub_material = document["SubMaterial"][0];
  EXPECT_EQ(sub_material["Template"], (dir.path() / "out/deep/hero.mtp").string());
  EXPECT_EQ(sub_material["SubMaterialName"], "hero");
  EXPECT_EQ(sub_material["RenderQueue"], 2450);
  EXPECT_EQ(sub_material["Paramtable"][1]["Name"], "Tint");

  // The second build meets the instance of the first one: the template is
  // replaced, the instance refused.
  recipe["template"]["output_path"] = "again.mtp";
  // The template again.mtp is written before the instance step refuses the existing hero.mil, so
  // the run fails with status 1 and the template stays on disk.
  const CliRun again = invoke("material_build_template", recipe, dir.path());
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "Error: instance already exists: " + instance.string() +
                           "; set overwrite=true to replace it\n");
  EXPECT_EQ(read_file(dir.path() / "again.mtp"), jtf::write_pretty(parse_or_fail(recipe_fixture("built.mtp"))));
}

// The instance would replace the template just built; the build is refused
// before anything is written, whichever way the two paths name one file.
TEST(BuildTemplate, DefaultInstanceOverItsOwnTemplateIsRefused) {
  struct Case {
    const char* name;
    const char* output_path;
    const char* instance_path;
    bool hard_link;  // the instance path is a second name of an existing output
    bool folder_link = false;  // "alias" leads to the workspace folder itself
    // Symbolic links made first, name then target; a target starting with
    // "/" is taken inside the workspace, made absolute.
    std::vector<std::pair<const char*, const char*>> links = {};
  };
  const std::vector<Case> cases = {
      {"same text", "out/deep/hero.mtp", "out/deep/hero.mtp", false},
      {"same after dots", "out/deep/hero.mtp", "./out/deep/../deep/hero.mtp", false},
      {"same file", "hero.mtp", "hero.mil", true},
      {"same name in the same folder", "hero.mtp", "alias/hero.mtp", false, true},
      {"instance a link to the output not yet written", "hero.mtp", "hero.mil", false, false,
       {{"hero.mil", "hero.mtp"}}},
      {"instance an absolute link to the output in folders not yet made", "out/deep/hero.mtp", "hero.mil", false,
       false, {{"hero.mil", "/out/deep/hero.mtp"}}},
      {"instance a chain of links that ends at the output", "out/deep/hero.mtp", "first.mil", false, false,
       {{"first.mil", "second.mil"}, {"second.mil", "out/deep/../deep/hero.mtp"}}},
      {"output a dangling link to the instance", "hero.mtp", "hero.mil", false, false, {{"hero.mtp", "hero.mil"}}},
      {"instance folder a link to the output folder not yet made", "out/deep/hero.mtp", "alias/hero.mtp", false,
       false, {{"alias", "out/deep"}}},
      {"both through links to one folder not yet made", "to_out/deep/hero.mtp", "alias/deep/hero.mtp", false, false,
       {{"to_out", "out"}, {"alias", "./to_out"}}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("seed.mtp", recipe_fixture("seed.mtp"));
    // The output already exists under two names, so the check must compare files, not paths. The
    // old bytes stay intact, showing the refusal came before any write.
    if (c.hard_link) {
      dir.write(c.output_path, "old bytes");
      fs::create_hard_link(dir.path() / c.output_path, dir.path() / c.instance_path);
    }
    // "alias" leads back to the workspace, so alias/hero.mtp names hero.mtp.
    if (c.folder_link) fs::create_directory_symlink(dir.path(), dir.path() / "alias");
    for (const auto& [name, target] : c.links) {
      const std::string to = target;
      // A leading "/" is dropped and the rest joined to the scratch folder, which makes the link
      // absolute but still inside the workspace.
      fs::create_symlink(to.starts_with('/') ? (dir.path() / to.substr(1)).string() : to, dir.path() / name);
    }
    Json recipe = hero_recipe();
    recipe["template"]["output_path"] = c.output_path;
    recipe["template"]["create_default_instance"] = true;
    recipe["template"]["default_instance_path"] = c.instance_path;
    // Overwrite is allowed, so the refusal comes from the two paths naming one file, not from
    // build.output_exists.
    recipe["build"]["overwrite_existing"] = true;

    const CliRun run = invoke("material_build_template", recipe, dir.path());
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    // The message shows the instance path as given, joined to the workspace, not the file it
    // resolves to.
    EXPECT_EQ(run.err, "Error: default_instance_path names the template output itself: " +
                           (dir.path() / c.instance_path).string() + "\n")
        << c.name;
    // No case creates "out", even those whose links lead into it.
    EXPECT_FALSE(fs::exists(dir.path() / "out")) << c.name;
    if (c.hard_link) {
      EXPECT_EQ(read_file(dir.path() / c.output_path), "old bytes") << c.name;
    } else {
      EXPECT_FALSE(fs::exists(dir.path() / c.output_path)) << c.name;
    }
  }

  // Without the default instance the path is not used, and the build goes on.
  ScratchDir dir;
  dir.write("seed.mtp", recipe_fixture("seed.mtp"));
  Json recipe = hero_recipe();
  recipe["template"]["default_instance_path"] = "out/deep/hero.mtp";
  const CliRun run = invoke("material_build_template", recipe, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(parse_or_fail(run.out)["ok"], true);
}

}  // namespace
}  // namespace kesto::e2e
