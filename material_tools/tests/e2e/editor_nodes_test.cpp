// material_list_editor_nodes run as a user would: a small editor tree with
// both source forms, files that must not be read, UTF-16 and broken UTF-8.

#include <string>

#include <gtest/gtest.h>

#include "cli_runner.h"

namespace kesto::e2e {
namespace {

// Holds the "editor" tree and the expected output. The CLI runs inside this folder so the relative
// editor_source_dir resolves against it.
const std::filesystem::path kCatalogFixtures = fixtures_dir() / "node_catalog";

TEST(ListEditorNodes, ListsTheNodeKindsOfTheFixtureTree) {
  const CliRun run = run_cli({"invoke", "material_list_editor_nodes", "--args-json", R"({"editor_source_dir": "editor"})"},
                             {}, kCatalogFixtures);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, read_file(kCatalogFixtures / "editor_nodes.json"));
}

TEST(ListEditorNodes, AnEmptyFolderListsNoNodes) {
  const ScratchDir empty;
  const CliRun run = run_cli({"invoke", "material.list_editor_nodes", "--compact", "--args-json",
                              R"({"editor_source_dir": "."})"},
                             {}, empty.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // `--compact` prints the result on one line with no spaces, so the test looks for the exact tail
  // of that text, with the keys in byte order.
  EXPECT_NE(run.out.find(R"("nodes":[],"ok":true,"schema":"qv.material.editor_nodes.result/v1alpha1","warnings":[]})"),
            std::string::npos)
      << run.out;
}

TEST(ListEditorNodes, AMissingFolderIsReportedWithTheArgumentUnchanged) {
  const CliRun run =
      run_cli({"invoke", "material_list_editor_nodes", "--args-json", R"({"editor_source_dir": " no/such dir "})"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The folder argument is not trimmed here: its leading and trailing spaces appear unchanged in
  // the message.
  EXPECT_EQ(run.err, "Error: editor source directory not found:  no/such dir \n");
}

}  // namespace
}  // namespace kesto::e2e
