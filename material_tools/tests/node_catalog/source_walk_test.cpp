#include "node_catalog/source_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json_text_files/scratch_dir.h"

namespace kesto {
namespace {

using jtf::testing::ScratchDir;

TEST(SourceExtension, OnlyTheFourExtensionsInTheirCase) {
  struct Case {
    const char* name;
    bool source;
  };
  const Case cases[] = {
      {"x.h", true},     {"x.cc", true},    {"x.cpp", true},   {"x.hpp", true},  {"a.b.cpp", true},
      {"..h", true},     {"x.H", false},    {"x.CPP", false},  {"x.hh", false},  {"x.hxx", false},
      {"x.inl", false},  {".h", false},     {"Makefile", false}, {"x.", false},  {"x.cpp.bak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_source_extension(c.name), c.source) << c.name;
}

std::vector<std::string> walked(const std::string& root) {
  std::vector<std::string> paths;
  auto done = collect_editor_source_files(root, paths);
  EXPECT_TRUE(done.has_value()) << done.error().message;
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(SourceWalk, GathersSourceFilesAtEveryDepthIncludingHiddenFoldersAndFoldersNamedLikeSources) {
  ScratchDir tree;
  tree.write("a.cpp");
  tree.write("notes.txt");
  tree.write("inc.h/b.hpp");
  tree.write(".hidden/deep/c.cc");
  tree.folder("empty");
  EXPECT_EQ(walked(tree.path().string()),
            (std::vector<std::string>{tree / ".hidden/deep/c.cc", tree / "a.cpp", tree / "inc.h/b.hpp"}));
  // A root given with a trailing slash gets no second one.
  EXPECT_EQ(walked(tree.path().string() + "/"), walked(tree.path().string()));
}

TEST(SourceWalk, FollowsLinksButNeverEntersAFolderAlreadyOnTheWalkPath) {
  ScratchDir tree;
  tree.write("src/a.h");
  tree.write("src/sub/b.h");
  tree.write("outside/c.h");
  // Links back to ancestors (one named like a source file): walked naively,
  // each would list the subtree again at every level until ELOOP.
  tree.link("src/sub/up.h", "..");
  tree.link("src/sub/top", "../..");
  tree.link("src/loop", ".");
  // A link to a folder that is not an ancestor is walked like a folder, also
  // when the same folder is reached again by another road.
  tree.link("src/ext", "../outside");
  tree.link("src/sub/ext2", "../../outside");
  tree.write("src/linked.cpp", "");
  tree.link("src/file_link.cpp", "linked.cpp");
  EXPECT_EQ(walked(tree / "src"),
            (std::vector<std::string>{tree / "src/a.h", tree / "src/ext/c.h", tree / "src/file_link.cpp",
                                      tree / "src/linked.cpp", tree / "src/sub/b.h",
                                      tree / "src/sub/ext2/c.h", tree / "src/sub/top/outside/c.h"}));
}

TEST(SourceWalk, AnEntryWhoseMetadataCannotBeReadCountsAsAFile) {
  ScratchDir tree;
  tree.link("gone.h", "nowhere.h");
  tree.link("gone.txt", "nowhere.txt");
  EXPECT_EQ(walked(tree.path().string()), std::vector<std::string>{tree / "gone.h"});
}

TEST(SourceWalk, AFolderThatCannotBeListedEndsTheWalkAndKeepsTheListAsItWas) {
  ScratchDir tree;
  tree.write("plain.cpp");
  std::vector<std::string> paths{"kept"};
  auto done = collect_editor_source_files((tree / "plain.cpp"), paths);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().kind, ToolErrorKind::Io);
  EXPECT_EQ(done.error().message, "read dir '" + (tree / "plain.cpp") + "': Not a directory (os error 20)");
  EXPECT_EQ(paths, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace kesto
