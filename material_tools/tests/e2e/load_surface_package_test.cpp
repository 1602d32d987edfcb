// material_load_surface_package run as a user runs it: the whole printed result
// of a file load, the inline road and every way a load fails.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "json_text_files/json.h"

namespace kesto::e2e {
namespace {

using jtf::Json;

const char* const kTool = "material_load_surface_package";

std::filesystem::path package_fixtures() { return fixtures_dir() / "surface_package"; }

CliRun load(const Json& args, const std::filesystem::path& working_dir = {}) {
  // Standard input is empty, so the tool can get package text only from the arguments or a file.
  return run_cli({"invoke", kTool, "--args-json", jtf::write_compact(args)}, "", working_dir);
}

Json parsed_output(const CliRun& run) {
  // A bad status is recorded but the test goes on, so parse_or_fail still reports what was
  // printed.
  EXPECT_EQ(run.status, 0) << run.err;
  return parse_or_fail(run.out);
}

// Smallest complete package, with `format` as given.
std::string package_text(const std::string& format) {
  // Fills every field the loader requires with blank strings, zeros and empty collections. The
  // failure cases vary only `format`, or use its length to predict an error column.
  return R"({"format": ")" + format +
         R"(", "compiled_at": "", "source_hash": "", "template_name": "t", "shading_model": "",)"
         R"( "material_effect_type": "", "material_usage": [], "supported_render_pass": [], "render_queue": 0,)"
         R"( "sort_key": 0, "support_bloom": false, "render_state": {}, "parameter_table": [], "group_infos": [],)"
         R"( "passes": {}, "custom_funcs": [], "diagnostics": []})";
}

TEST(LoadSurfacePackage, PrintsTheWholeResultOfAFileLoad) {
  // The path is trimmed; display types come back canonical, hidden parameters
  // stay out of the bridge, groups resolve to the last listing, passes sort by
  // bytes and only severity "error" fails the package.
  const CliRun run = load(Json{{"package_path", " rock.msfc\t"}}, package_fixtures());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, read_file(package_fixtures() / "rock.load.json"));
}

TEST(LoadSurfacePackage, InlineContentWinsAndNamesTheDisplayPath) {
  const std::string text = package_text("MaterialSurfacePackage/v1alpha1");
  struct Case {
    Json args;
    const char* package_path;
  };
  // When both are given, inline content wins, and the display path is the trimmed package_path
  // even though no such file exists. Without a path, the label is trimmed, including U+00A0, and
  // wrapped as "<inline:...>". A blank label falls back to "attached.msfc".
  const std::vector<Case> cases = {
      {{{"package_path", " nowhere/x.msfc "}, {"package_content", "\n" + text + "\n"}}, "nowhere/x.msfc"},
      {{{"package_content", text}}, "<inline:attached.msfc>"},
      {{{"package_content", text}, {"package_label", " \u00a0my pack.msfc  "}}, "<inline:my pack.msfc>"},
      {{{"package_content", text}, {"package_label", " "}}, "<inline:attached.msfc>"},
      // Blank content does not count: the file is read.
      {{{"package_path", "rock.msfc"}, {"package_content", " \n "}}, "rock.msfc"},
  };
  for (const auto& c : cases) {
    const Json result = parsed_output(load(c.args, package_fixtures()));
    EXPECT_EQ(result["package_path"], c.package_path) << c.args.dump();
    EXPECT_EQ(result["schema"], "qv.material.load_surface_package.result/v1alpha1");
  }
}

TEST(LoadSurfacePackage, FailuresAreOneLineOnStandardError) {
  const ScratchDir dir;
  // Byte E9 with no continuation bytes after it is invalid UTF-8, so reading the file fails before
  // any JSON parsing.
  const auto not_utf8 = dir.write("latin1.msfc", "{\"format\": \"caf\xE9\"}");
  const std::string folder = dir.path().string();
  const std::string valid = package_text("MaterialSurfacePackage/v1alpha1");
  struct Case {
    Json args;
    std::string message;
  };
  // Blank includes Unicode spaces such as U+2003, so blank path and blank content together count
  // as missing. The format must match exactly: a different version, a lowercase first letter or a
  // leading space is refused.
  const std::vector<Case> cases = {
      {Json::object(), "missing required field: package_path or package_content"},
      {{{"package_path", " \t"}, {"package_content", "\u2003"}}, "missing required field: package_path or package_content"},
      {{{"package_path", " no/such.msfc "}}, "package not found: no/such.msfc"},
      {{{"package_path", folder}}, "read package '" + folder + "': Is a directory (os error 21)"},
      {{{"package_path", not_utf8.string()}},
       "read package '" + not_utf8.string() + "': stream did not contain valid UTF-8"},
      {{{"package_content", valid + " x"}},
       "parse .msfc json: trailing characters at line 1 column " + std::to_string(valid.size() + 2)},
      {{{"package_content", R"({"format": "x", })"}}, "parse .msfc json: trailing comma at line 1 column 17"},
      // Completeness is checked before the format.
      {{{"package_content", R"({"format": "Other"})"}}, "parse .msfc json: missing field `compiled_at` at line 1 column 19"},
      {{{"package_content", package_text("MaterialSurfacePackage/v1alpha2")}},
       "unsupported .msfc format 'MaterialSurfacePackage/v1alpha2'; expected MaterialSurfacePackage/v1alpha1"},
      {{{"package_content", package_text("materialSurfacePackage/v1alpha1")}},
       "unsupported .msfc format 'materialSurfacePackage/v1alpha1'; expected MaterialSurfacePackage/v1alpha1"},
      {{{"package_content", package_text(" MaterialSurfacePackage/v1alpha1")}},
       "unsupported .msfc format ' MaterialSurfacePackage/v1alpha1'; expected MaterialSurfacePackage/v1alpha1"},
  };
  for (const auto& c : cases) {
    const CliRun run = load(c.args);
    EXPECT_EQ(run.status, 1) << c.args.dump();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: " + c.message + "\n");
  }
}

}  // namespace
}  // namespace kesto::e2e
