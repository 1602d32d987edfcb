// material_optimize_template as a user runs it: dry runs, rewriting the
// template in place, and the cases where nothing may be written.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "json_text_files/json.h"

namespace kesto::e2e {
namespace {

using jtf::Json;

std::string optimizer_fixture(const std::string& name) {
  return read_file(fixtures_dir() / "optimizer" / name);
}

// Compact JSON keeps the whole argument object as a single command-line word.
std::string args_text(const Json& args) { return jtf::write_compact(args); }

// This uses EXPECT rather than ASSERT, so the output is still parsed and a bad result shows up in
// later checks too.
Json invoke_ok(const Json& args, const std::filesystem::path& working_dir = {}) {
  const CliRun run = run_cli({"invoke", "material_optimize_template", "--args-json", args_text(args)}, {}, working_dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return parse_or_fail(run.out);
}

// Sorted names make the comparison independent of directory order. The tests use it to show that
// no temporary or backup file remains.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A run without apply reports the patch and leaves the file alone. Applying yields the same patch
// and rewrites the file. A third run then finds nothing, warns, and writes nothing.
TEST(OptimizeTemplateCli, ApplyRewritesTheFileThenFindsNothingMore) {
  const ScratchDir dir;
  const auto path = dir.write("rock.mtp", optimizer_fixture("all_codes.mtp"));

  const Json dry = invoke_ok({{"template_path", path.string()}});
  EXPECT_EQ(dry["applied"], false);
  EXPECT_EQ(dry["warnings"], Json::array());
  EXPECT_EQ(dry["patch"]["operations"].size(), 6u);
  EXPECT_EQ(read_file(path), optimizer_fixture("all_codes.mtp"));

  const Json applied = invoke_ok({{"template_path", path.string()}, {"apply", true}});
  EXPECT_EQ(applied["applied"], true);
  EXPECT_EQ(applied["template_path"], path.string());
  EXPECT_EQ(applied["warnings"], Json::array());
  EXPECT_EQ(applied["patch"], dry["patch"]);
  // Pretty, keys in byte order, number kinds kept (2^64-1, -3, 1.0), one final line feed.
  EXPECT_EQ(read_file(path), optimizer_fixture("all_codes.applied.mtp"));
  // The rewrite leaves no extra file beside the template.
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"rock.mtp"});

  const Json again = invoke_ok({{"template_path", path.string()}, {"apply", true}, {"goals", {"remove_dead_parameters"}}});
  EXPECT_EQ(again["applied"], false);
  EXPECT_EQ(again["patch"]["operations"], Json::array());
  EXPECT_EQ(again["warnings"], Json::array({{{"code", "optimizer.no_safe_changes"},
                                              {"message", "No safe auto-applicable changes were found for the "
                                                          "requested goals."}}}));
  EXPECT_EQ(read_file(path), optimizer_fixture("all_codes.applied.mtp"));
}

// When both are given, the inline content is optimized and written over whatever the path held.
TEST(OptimizeTemplateCli, InlineContentWithAPathReplacesThatFile) {
  const ScratchDir dir;
  const auto path = dir.write("target.mtp", "{\"old\": true}\n");
  const Json result = invoke_ok(
      {{"template_path", path.string()}, {"template_content", optimizer_fixture("all_codes.mtp")}, {"apply", true}});
  EXPECT_EQ(result["applied"], true);
  EXPECT_EQ(read_file(path), optimizer_fixture("all_codes.applied.mtp"));
}

// Apply with only inline content is an error. Once the blank goals are dropped, though, nothing is
// found, and the run ends with a warning before the read-only check is reached. The label is
// wrapped as <inline:mine.mtp>, and no file is created.
TEST(OptimizeTemplateCli, InlineContentWithoutAPathIsReadOnly) {
  const ScratchDir dir;
  const std::string content = optimizer_fixture("all_codes.mtp");

  const CliRun refused = run_cli({"invoke", "material_optimize_template", "--args-json",
                                  args_text({{"template_content", content}, {"apply", true}})},
                                 {}, dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Error: apply=true requires a real template_path; inline template_content is read-only\n");

  // Nothing to remove is a warning, not that error.
  const Json nothing = invoke_ok(
      {{"template_content", content}, {"template_label", "mine.mtp"}, {"apply", true}, {"goals", {" ", ""}}},
      dir.path());
  EXPECT_EQ(nothing["applied"], false);
  EXPECT_EQ(nothing["goals"], Json::array());
  EXPECT_EQ(nothing["findings"], Json::array());
  EXPECT_EQ(nothing["template_path"], "<inline:mine.mtp>");
  EXPECT_EQ(nothing["warnings"][0]["code"], "optimizer.no_safe_changes");
  EXPECT_TRUE(folder_entries(dir.path()).empty());
}

// The dotted tool name reaches the same tool, as its own write error shows. The missing folder is
// not created and nothing is left in the scratch folder.
TEST(OptimizeTemplateCli, FailedWriteLeavesNothingBehind) {
  const ScratchDir dir;
  const CliRun run = run_cli({"invoke", "material.optimize_template", "--args-json",
                              args_text({{"template_path", "no_such_dir/t.mtp"},
                                         {"template_content", optimizer_fixture("all_codes.mtp")},
                                         {"apply", true}})},
                             {}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: write optimized template 'no_such_dir/t.mtp': No such file or directory (os error 2)\n");
  EXPECT_TRUE(folder_entries(dir.path()).empty());
}

}  // namespace
}  // namespace kesto::e2e
