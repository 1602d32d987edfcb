#include "node_catalog/source_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_tree.h"

namespace kesto {
namespace {

using testing_tree::TestTree;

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
  TestTree tree;
  tree.file("a.cpp");
  tree.file("notes.txt");
  tree.file("inc.h/b.hpp");
  tree.file(".hidden/deep/c.cc");
  tree.folder("empty");
  EXPECT_EQ(walked(tree.root()),
            (std::vector<std::string>{tree.path(".hidden/deep/c.cc"), tree.path("a.cpp"), tree.path("inc.h/b.hpp")}));
  // A root given with a trailing slash gets no second one.
  EXPECT_EQ(walked(tree.root() + "/"), walked(tree.root()));
}

TEST(SourceWalk, FollowsLinksButNeverEntersAFolderAlreadyOnTheWalkPath) {
  TestTree tree;
  tree.file("src/a.h");
  tree.file("src/sub/b.h");
  tree.file("outside/c.h");
  // Links back to ancestors (one named like a source file): walked naively,
  // each would list the subtree again at every level until ELOOP.
  tree.link("src/sub/up.h", "..");
  tree.link("src/sub/top", "../..");
  tree.link("src/loop", ".");
  // A link to a folder that is not an ancestor is walked like a folder, also
  // when the same folder is reached again by another road.
  tree.link("src/ext", "../outside");
  tree.link("src/sub/ext2", "../../outside");
  tree.file("src/linked.cpp", "");
  tree.link("src/file_link.cpp", "linked.cpp");
  EXPECT_EQ(walked(tree.path("src")),
            (std::vector<std::string>{tree.path("src/a.h"), tree.path("src/ext/c.h"), tree.path("src/file_link.cpp"),
                                      tree.path("src/linked.cpp"), tree.path("src/sub/b.h"),
                                      tree.path("src/sub/ext2/c.h"), tree.path("src/sub/top/outside/c.h")}));
}

TEST(SourceWalk, AnEntryWhoseMetadataCannotBeReadCountsAsAFile) {
  TestTree tree;
  tree.link("gone.h", "nowhere.h");
  tree.link("gone.txt", "nowhere.txt");
  EXPECT_EQ(walked(tree.root()), std::vector<std::string>{tree.path("gone.h")});
}

TEST(SourceWalk, AFolderThatCannotBeListedEndsTheWalkAndKeepsTheListAsItWas) {
  TestTree tree;
  tree.file("plain.cpp");
  std::vector<std::string> paths{"kept"};
  auto done = collect_editor_source_files(tree.path("plain.cpp"), paths);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().kind, ToolErrorKind::Io);
  EXPECT_EQ(done.error().message, "read dir '" + tree.path("plain.cpp") + "': Not a directory (os error 20)");
  EXPECT_EQ(paths, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace kesto
