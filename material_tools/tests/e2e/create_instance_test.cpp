// material_create_instance as a user runs it: the written ".mil" file, the
// printed result, and every failure with nothing left on disk.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "json_text_files/case_names.h"
#include "json_text_files/json.h"

namespace kesto::e2e {
namespace {

namespace fs = std::filesystem;
using jtf::Json;

// Returns the fixture path as a string so the same text can go into the JSON arguments and into
// the expected file and result.
std::string instance_fixture(const std::string& name) { return (fixtures_dir() / "instance" / name).string(); }

// Writes `args` as one compact `--args-json` value and runs with empty standard input, in
// `working_dir` when one is given. This helper uses the underscore tool name, while the failure
// suite below calls the dotted "material.create_instance".
CliRun create_instance(const Json& args, const fs::path& working_dir = {}) {
  return run_cli({"invoke", "material_create_instance", "--args-json", jtf::write_compact(args)}, {}, working_dir);
}

// Replaces only the first occurrence of `marker`. If the marker is absent, `find` returns npos and
// `std::string::replace` throws `std::out_of_range`, so a fixture that lacks a placeholder fails
// the test instead of being compared unchanged.
std::string replaced(std::string text, const std::string& marker, const std::string& by) {
  text.replace(text.find(marker), marker.size(), by);
  return text;
}

TEST(CreateInstance, WritesTheInstanceAndReportsWhatItDid) {
  const ScratchDir dir;
  const std::string template_path = instance_fixture("hero.mtp");
  const std::string instance_path = (dir.path() / "out" / "skins" / "hero.skin.mil").string();
  // The template path is padded with spaces and a tab, and every expectation uses the bare path,
  // so the tool must trim it. The overrides mix a float, a nested object for tex0, SkyBox, whose
  // template type Cube is unsupported, and two names the template lacks, zeta and Alpha.
  const Json args = {
      {"template_path", "  " + template_path + "\t"},
      {"instance_path", instance_path},
      {"parameter_overrides",
       {{"Roughness", 0.25}, {"tex0", {{"OptionalAnisotropicFilter", 8}}}, {"SkyBox", "x"}, {"zeta", 1}, {"Alpha", 2}}},
  };
  const CliRun run = create_instance(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // Keys in byte order at every level, floats written as floats, no final line feed.
  const std::string written = read_file(instance_path);
  // Both paths depend on the scratch folder, so the fixture carries @INSTANCE@ and @TEMPLATE@
  // placeholders, and each is swapped for the real path before the byte comparison.
  const std::string expected = replaced(replaced(read_file(instance_fixture("hero.expected.mil")), "@INSTANCE@",
                                                 instance_path),
                                        "@TEMPLATE@", template_path);
  EXPECT_EQ(written, expected);

  const Json result = parse_or_fail(run.out);
  // The printed result embeds the instance as JSON, and it must equal what went to disk. It is
  // then erased so that every other field can be compared with one literal.
  EXPECT_EQ(result["instance"], parse_or_fail(written));
  Json rest = result;
  rest.erase("instance");
  // Warnings list the unsupported type first, then the unknown overrides with "Alpha" before
  // "zeta", since uppercase sorts first by bytes. overridden_parameters is also in byte order and
  // includes SkyBox. parameter_count is 4.
  EXPECT_EQ(rest, parse_or_fail(R"({
    "schema": "qv.material.create_instance.result/v1alpha1", "ok": true,
    "template_path": ")" + template_path + R"(", "instance_path": ")" + instance_path + R"(",
    "sub_material_name": "hero.skin", "overwrite_requested": false, "support_bloom": true,
    "parameter_count": 4, "overridden_parameters": ["Roughness", "SkyBox", "tex0"],
    "warnings": [
      {"code": "instance.unsupported_parameter_type",
       "message": "Template parameter SkyBox uses unsupported type Cube and was skipped."},
      {"code": "instance.unknown_override",
       "message": "Parameter override Alpha did not match any exported template parameter and was ignored."},
      {"code": "instance.unknown_override",
       "message": "Parameter override zeta did not match any exported template parameter and was ignored."}],
    "errors": []})"));

  // Replacing needs overwrite and gives the same bytes again.
  Json again = args;
  // Without `overwrite`, a second run would fail with "instance already exists", as the failure
  // suite shows. With it, the file is rewritten byte for byte, so the output does not vary between
  // runs.
  again["overwrite"] = true;
  const CliRun rerun = create_instance(again);
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(parse_or_fail(rerun.out)["overwrite_requested"], true);
  EXPECT_EQ(read_file(instance_path), written);
}

TEST(CreateInstance, BareNamesAndTemplateDefaults) {
  const ScratchDir dir;
  dir.write("bare.mtp", read_file(instance_fixture("bare.mtp")));
  // The template is copied into the scratch folder and the CLI starts there, so the relative names
  // "bare.mtp" and "plain.mil" resolve inside that folder.
  const CliRun run = create_instance(
      {{"template_path", "bare.mtp"}, {"instance_path", "plain.mil"}, {"parameter_overrides", {{"b", 1}, {"a", 2}}}},
      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // A template that supplies nothing yields the defaults: RenderQueue 1000, SortKey 100, an empty
  // Paramtable and an empty RenderState. SubMaterialName drops only the last extension, so
  // "plain.mil" gives "plain", as "hero.skin.mil" gave "hero.skin" above. Template keeps the path
  // exactly as it was passed.
  EXPECT_EQ(read_file(dir.path() / "plain.mil"),
            "{\n  \"MaterialName\": \"plain.mil\",\n  \"SubMaterial\": [\n    {\n      \"Paramtable\": [],\n"
            "      \"RenderQueue\": 1000,\n      \"RenderState\": {},\n      \"SortKey\": 100,\n"
            "      \"SubMaterialName\": \"plain\",\n      \"Template\": \"bare.mtp\"\n    }\n  ]\n}");
  const Json result = parse_or_fail(run.out);
  // With no bloom setting in the template, the result holds null here, not false.
  EXPECT_EQ(result["support_bloom"], nullptr);
  EXPECT_EQ(result["parameter_count"], 0);
  EXPECT_EQ(result["overridden_parameters"], Json::array());
  // Both overrides are unknown, so there are two warnings, and the first names "a" even though "b"
  // comes first in the arguments.
  ASSERT_EQ(result["warnings"].size(), 2u);
  EXPECT_EQ(result["warnings"][0]["message"],
            "Parameter override a did not match any exported template parameter and was ignored.");
  // Listing the folder afterwards shows the run added only the instance file and left nothing else
  // beside it.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir.path())) entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"bare.mtp", "plain.mil"}));
}

// Each case: files to lay out, the arguments (with {dir} for the temporary
// folder), the error text; the instance path must look afterwards as before.
struct FailureCase {
  // Used as the test's name through name_from and printed by PrintTo.
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name -> content; content "<dir>" makes a folder
  // JSON argument text; each "{dir}" becomes the scratch folder before the run.
  const char* args;
  // Expected message after the "Error: " prefix, with the same "{dir}" substitution.
  const char* error;
};
// gtest calls PrintTo to show a parameter in failure output, and printing only the name keeps
// those messages short.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Passes every structural check: an object root, Shader.MaterialSurface.RenderState as an object,
// and one float parameter. Cases that must fail at a later step use it.
const std::string kGoodTemplate = R"({"Shader": {"MaterialSurface": {"RenderState": {}}},
  "TemplateParameters": [{"Name": "k", "Type": "float", "Value": 1}]})";

class CreateInstanceFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CreateInstanceFailures, StopBeforeWritingAnything) {
  const FailureCase& c = GetParam();
  const ScratchDir dir;
  for (const auto& [name, content] : c.files) {
    if (content == "<dir>") {
      // create_directories also creates any missing parents, so a name with slashes makes the
      // whole chain.
      fs::create_directories(dir.path() / name);
    } else {
      dir.write(name, content);
    }
  }
  const std::string root = dir.path().string();
  std::string args = c.args;
  // Replaces every "{dir}", which is 5 characters long, with the scratch folder's path.
  for (std::size_t at; (at = args.find("{dir}")) != std::string::npos;) args.replace(at, 5, root);
  std::string error = c.error;
  for (std::size_t at; (at = error.find("{dir}")) != std::string::npos;) error.replace(at, 5, root);

  // Snapshots every path and each file's content before the run. Afterwards the test can show that
  // nothing was created, removed or changed, including a "new" parent folder that a successful run
  // would create.
  std::vector<std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) before.push_back(entry.path().string());
  std::vector<std::string> contents;
  for (const auto& [name, content] : c.files) contents.push_back(content == "<dir>" ? "" : read_file(dir.path() / name));

  const CliRun run = run_cli({"invoke", "material.create_instance", "--args-json", args});
  EXPECT_EQ(run.status, 1) << c.name;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: " + error + "\n") << c.name;

  std::vector<std::string> after;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) after.push_back(entry.path().string());
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  // Both lists are sorted because directory iteration order is unspecified.
  EXPECT_EQ(after, before) << c.name;
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    if (c.files[i].second != "<dir>") {
      EXPECT_EQ(read_file(dir.path() / c.files[i].first), contents[i]) << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    InCheckOrder, CreateInstanceFailures,
    ::testing::Values(
        FailureCase{"both paths blank", {}, R"({"template_path": " ", "instance_path": "\u3000"})",
                    "missing required field: template_path"},
        FailureCase{"instance path blank", {{"t.mtp", kGoodTemplate}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": " \t"})",
                    "missing required field: instance_path"},
        FailureCase{"template missing", {}, R"({"template_path": " {dir}/none.mtp ", "instance_path": "{dir}/i.mil"})",
                    "template not found: {dir}/none.mtp"},
        // The existing instance is refused before the broken template is read.
        FailureCase{"instance exists", {{"t.mtp", "[]"}, {"i.mil", "old"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/i.mil"})",
                    "instance already exists: {dir}/i.mil; set overwrite=true to replace it"},
        FailureCase{"instance is a folder", {{"t.mtp", "[]"}, {"i.mil", "<dir>"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/i.mil"})",
                    "instance already exists: {dir}/i.mil; set overwrite=true to replace it"},
        FailureCase{"template is a folder", {{"t.mtp", "<dir>"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/i.mil"})",
                    "read template '{dir}/t.mtp': Is a directory (os error 21)"},
        FailureCase{"template not json", {{"t.mtp", "{\"a\": }"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/i.mil"})",
                    "parse .mtp json: expected value at line 1 column 7"},
        FailureCase{"root not an object", {{"t.mtp", "[]"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/i.mil", "overwrite": true})",
                    ".mtp root is not an object"},
        FailureCase{"shader not an object", {{"t.mtp", R"({"Shader": "x"})"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/i.mil"})",
                    ".mtp Shader payload is missing"},
        FailureCase{"surface missing", {{"t.mtp", R"({"Shader": {"MaterialSurface": []}})"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/i.mil"})",
                    ".mtp Shader.MaterialSurface payload is missing"},
        // A bad override is reported before the missing render state.
        FailureCase{"bad override", {{"t.mtp", R"({"Shader": {"MaterialSurface": {}},
                                                  "TemplateParameters": [{"Name": "k", "Type": "float"}]})"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/new/i.mil",
                        "parameter_overrides": {"k": [1]}})",
                    "parameter override for k must be a number"},
        FailureCase{"render state missing", {{"t.mtp", R"({"Shader": {"MaterialSurface": {"RenderState": 1}}})"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/new/i.mil"})",
                    ".mtp Shader.MaterialSurface.RenderState payload is missing"},
        FailureCase{"parent is a file", {{"t.mtp", kGoodTemplate}, {"f", "x"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/f/i.mil"})",
                    "create instance directory '{dir}/f': Not a directory (os error 20)"},
        FailureCase{"overwriting a folder", {{"t.mtp", kGoodTemplate}, {"i.mil", "<dir>"}},
                    R"({"template_path": "{dir}/t.mtp", "instance_path": "{dir}/i.mil", "overwrite": true})",
                    "write instance '{dir}/i.mil': Is a directory (os error 21)"}),
    jtf::testing::name_from(&FailureCase::name));

}  // namespace
}  // namespace kesto::e2e
