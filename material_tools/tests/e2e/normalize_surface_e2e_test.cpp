// material_normalize_surface as a user runs it: the printed result, the
// ".msfc" file, the stale package at the output path and the error texts.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "json_text_files/json.h"

namespace kesto::e2e {
namespace {

namespace fs = std::filesystem;

std::string msf_fixture(const std::string& name) { return read_file(fixtures_dir() / "msf" / name); }

// The build time is the only part of the output that changes from run to run.
std::string mask_compiled_at(std::string text) {
  const std::string key = "\"compiled_at\": \"";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const std::size_t begin = at + key.size();
    const std::size_t end = text.find('"', begin);
    const std::string stamp = text.substr(begin, end - begin);
    EXPECT_EQ(stamp.size(), 29u) << stamp;
    EXPECT_TRUE(stamp[23] == '+' || stamp[23] == '-') << stamp;
    EXPECT_EQ(stamp[26], ':') << stamp;
    // Searching again from at + 1 skips this key, whose text is unchanged, and finds only later
    // stamps.
    text.replace(begin, end - begin, "<compiled_at>");
  }
  return text;
}

// The scratch folder is the working directory, so relative surface and output paths in the
// arguments resolve inside it.
CliRun normalize(const std::string& args_json, const ScratchDir& dir) {
  return run_cli({"invoke", "material_normalize_surface", "--args-json", args_json}, {}, dir.path());
}

// The surface path is trimmed before lookup, and the ".json" suffix of the output path is not
// kept. The package lands at out/lit.msfc, and the missing "out" folder is created. Both sides are
// masked because the fixture holds a stamp too.
TEST(NormalizeSurface, PrintsTheWholeResultAndWritesThePackageFile) {
  ScratchDir dir;
  dir.write("lit.msf", msf_fixture("lit.msf"));
  const CliRun run = normalize(R"({"surface_path": " lit.msf ", "output_path": "out/lit.msfc.json"})", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(mask_compiled_at(run.out), msf_fixture("lit.normalize.json"));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "lit.msfc.json"));
  EXPECT_EQ(mask_compiled_at(read_file(dir.path() / "out" / "lit.msfc")), mask_compiled_at(msf_fixture("lit.msfc")));
}

TEST(NormalizeSurface, InlineContentWinsAndNamesItsSource) {
  ScratchDir dir;
  // The quotes and line breaks are JSON escapes inside a raw string, so the JSON parser turns them
  // into the real surface text.
  const std::string source = R"(Shader \"S\"\nProperties { _A(\"A\", Float) = 1 }\nTags { }\n)"
                             R"(SurfacePass \"Forward\" { PS { surface.baseColor = 1; } })";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"surface_content": "  )" + source + R"(  "})", "<inline:attached.msf>"},
      {R"({"surface_content": ")" + source + R"(", "surface_label": " mine.msf ", "surface_path": "  "})",
       "<inline:mine.msf>"},
      {R"({"surface_content": ")" + source + R"(", "surface_path": " no/such.msf "})", "no/such.msf"},
  };
  // In all three cases the inline content wins. With no label it is named attached.msf, and a
  // given label is trimmed. A blank path is ignored, and a path naming no file is still reported
  // as the source. All three share one hash because the first case's spaces are trimmed away.
  for (const auto& [args, source_path] : cases) {
    SCOPED_TRACE(args);
    const CliRun run = normalize(args, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const jtf::Json result = parse_or_fail(run.out);
    EXPECT_EQ(result["source_path"], source_path);
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["package_path"], nullptr);
    // The hash covers the trimmed inline text.
    EXPECT_EQ(result["package"]["source_hash"], "fnv1a64:b5ae7fdf3d8d17d1");
  }
}

// A diagnostic error is not a failure. The status is 0 and the result still carries the package
// with the unsupported type, but the stale file at the output path is removed and none is written.
TEST(NormalizeSurface, ErrorDiagnosticsLeaveNoPackageAtTheOutputPath) {
  ScratchDir dir;
  dir.write("bad.msf", "Shader \"S\"\nProperties { _A(\"A\", Gradient) = 1 }\nTags { }\n"
                       "SurfacePass \"Forward\" { PS { surface.baseColor = 1; } }\n");
  dir.write("stale.msfc", "old");
  const CliRun run = normalize(R"({"surface_path": "bad.msf", "output_path": "stale.msfc"})", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const jtf::Json result = parse_or_fail(run.out);
  EXPECT_EQ(result["ok"], false);
  EXPECT_EQ(result["package_path"], nullptr);
  ASSERT_EQ(result["errors"].size(), 1u);
  EXPECT_EQ(result["errors"][0]["code"], "surface.property.unsupported_type");
  EXPECT_EQ(result["package"]["parameter_table"][0]["type"], "Gradient");
  EXPECT_EQ(result["texture_budget"]["within_limit"], true);
  EXPECT_FALSE(fs::exists(dir.path() / "stale.msfc"));
}

// Unlinking a link to the source removes only the link, so the package may take its place.
TEST(NormalizeSurface, ALinkToTheSourceIsReplacedByThePackage) {
  ScratchDir dir;
  const std::string source = msf_fixture("lit.msf");
  dir.write("lit.msf", source);
  // The relative target resolves against the link's folder, so link.msfc points at the source
  // lit.msf.
  fs::create_symlink("lit.msf", dir.path() / "link.msfc");
  const CliRun run = normalize(R"({"surface_path": "lit.msf", "output_path": "link.msfc"})", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::is_symlink(dir.path() / "link.msfc"));
  EXPECT_EQ(mask_compiled_at(read_file(dir.path() / "link.msfc")), mask_compiled_at(msf_fixture("lit.msfc")));
  EXPECT_EQ(read_file(dir.path() / "lit.msf"), source);
}

struct FailureCase {
  std::string args;
  std::string error;
  // Whether the case expects stale.msfc to be gone after the failure.
  bool stale_package_removed;
};

// Missing, unreadable and path-conflict failures keep stale.msfc, while the two parse failures
// expect it removed. Every failure prints exactly one "Error: " line on stderr, nothing on stdout,
// and status 1.
TEST(NormalizeSurface, FailuresPrintOneLineAndKeepWhatTheyMustNotTouch) {
  const std::vector<FailureCase> cases = {
      {R"({"surface_content": " \n", "output_path": "stale.msfc"})",
       "missing required field: surface_path or surface_content", false},
      {R"({"surface_path": "missing.msf", "output_path": "stale.msfc"})", "surface not found: missing.msf", false},
      {R"({"surface_path": "folder", "output_path": "stale.msfc"})",
       "read surface 'folder': Is a directory (os error 21)", false},
      {R"({"surface_path": "latin1.msf", "output_path": "stale.msfc"})",
       "read surface 'latin1.msf': stream did not contain valid UTF-8", false},
      {R"({"surface_path": "good.msf", "output_path": "folder"})",
       "remove stale package 'folder': Is a directory (os error 21)", false},
      {R"({"surface_path": "good.msf", "output_path": "./good.msf"})",
       "output_path names the surface source itself: ./good.msf", false},
      {R"({"surface_path": "no_shader.msf", "output_path": "stale.msfc"})",
       "missing Shader \"...\" declaration in .msf", true},
      {R"({"surface_path": "no_ps.msf", "output_path": "stale.msfc"})",
       "SurfacePass \"Forward\" is missing a PS block", true},
      {R"({"surface_path": "good.msf", "output_path": "good.msfc/x.msfc"})",
       "remove stale package 'good.msfc/x.msfc': Not a directory (os error 20)", false},
  };
  const std::string good =
      "Shader \"S\"\nProperties { _A(\"A\", Float) = 1 }\nTags { }\nSurfacePass \"Forward\" { PS { surface.baseColor = "
      "1; } }\n";
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.args);
    // A fresh folder per case, so a stale package removed in one case cannot change the next.
    ScratchDir dir;
    dir.write("good.msf", good);
    // A regular file where a folder is needed makes good.msfc/x.msfc fail with "Not a directory".
    dir.write("good.msfc", "a file where a folder is needed");
    // The lone 0xE9 byte is not valid UTF-8, so reading the surface fails.
    dir.write("latin1.msf", "Shader \"caf\xE9\"");
    dir.write("no_shader.msf", "Properties { }");
    dir.write("no_ps.msf", "Shader \"S\"\nProperties { _A(\"A\", Float) = 1 }\nTags { }\nSurfacePass \"Forward\" { }");
    dir.write("stale.msfc", "old");
    // "folder" serves both as a surface that cannot be read and as an output that cannot be
    // removed.
    fs::create_directory(dir.path() / "folder");
    const CliRun run = normalize(c.args, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: " + c.error + "\n");
    EXPECT_EQ(fs::exists(dir.path() / "stale.msfc"), !c.stale_package_removed);
    // The source must stay unchanged even when the output path names it, as in ./good.msf.
    EXPECT_EQ(read_file(dir.path() / "good.msf"), good);
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  }
}

}  // namespace
}  // namespace kesto::e2e
