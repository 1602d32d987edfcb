/*
 * Checks the errors list_editor_nodes returns for a bad editor source directory. Each case gives
 * one directory and expects a failure with an exact kind and message. A second test runs each call
 * in a child process, so a source that is a FIFO or a link to a device is refused rather than
 * blocking the test.
 */
#include "node_catalog/list_editor_nodes.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "json_text_files/in_child.h"
#include "json_text_files/scratch_dir.h"

namespace kesto {
namespace {

using jtf::testing::ScratchDir;

TEST(ListEditorNodes, EachFailureHasItsKindAndMessage) {
  ScratchDir tree;
  tree.write("plain.cpp");
  // broken holds a readable registration, yet the dangling link beside it still fails the whole
  // listing.
  tree.write("broken/a.h", "RegisterExpression(\"AExpression\", u8\"g/a\")");
  tree.link("broken/gone.cpp", "nowhere.cpp");
  struct Case {
    std::string editor_source_dir;
    ToolErrorKind kind;
    std::string message;
  };
  // Missing, empty and NUL-containing paths are NotFound, with the path echoed whole, NUL
  // included. A regular file given as the directory, and a dangling link inside the tree, are Io
  // errors carrying the system's text.
  const Case cases[] = {
      {tree / "missing", ToolErrorKind::NotFound, "editor source directory not found: " + tree / "missing"},
      {"", ToolErrorKind::NotFound, "editor source directory not found: "},
      {tree.path().string() + std::string("\0/x", 3), ToolErrorKind::NotFound,
       "editor source directory not found: " + tree.path().string() + std::string("\0/x", 3)},
      {tree / "plain.cpp", ToolErrorKind::Io,
       "read dir '" + (tree / "plain.cpp") + "': Not a directory (os error 20)"},
      {tree / "broken", ToolErrorKind::Io,
       "read source '" + (tree / "broken/gone.cpp") + "': No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto result = list_editor_nodes({c.editor_source_dir});
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().kind, c.kind) << c.message;
    EXPECT_EQ(result.error().message, c.message);
  }
}

// A FIFO or a device found by the walk is refused like any unreadable source,
// without waiting for a writer; a regression hangs, so each call runs in a
// child that an alarm ends.
TEST(ListEditorNodes, SourcesThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  ScratchDir tree;
  tree.folder("fifo");
  ASSERT_EQ(::mkfifo((tree / "fifo/p.h").c_str(), 0600), 0);
  tree.link("device/n.cpp", "/dev/null");
  for (const std::string folder : {"fifo", "device"}) {
    const std::string message = jtf::testing::text_from_child([&] {
      auto result = list_editor_nodes({(tree / folder)});
      if (result) return std::string("<listed>");
      // Prefixing any other kind lets one string comparison check both the Io kind and the
      // message.
      return (result.error().kind == ToolErrorKind::Io ? "" : "<not Io> ") + result.error().message;
    });
    const std::string source = folder == "fifo" ? (tree / "fifo/p.h") : (tree / "device/n.cpp");
    EXPECT_EQ(message, "read source '" + source + "': not a regular file");
  }
}

}  // namespace
}  // namespace kesto
