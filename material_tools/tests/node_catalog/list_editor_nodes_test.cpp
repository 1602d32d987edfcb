#include "node_catalog/list_editor_nodes.h"

#include <gtest/gtest.h>

#include <string>

#include "test_tree.h"

namespace kesto {
namespace {

using testing_tree::TestTree;

TEST(ListEditorNodes, EachFailureHasItsKindAndMessage) {
  TestTree tree;
  tree.file("plain.cpp");
  tree.file("broken/a.h", "RegisterExpression(\"AExpression\", u8\"g/a\")");
  tree.link("broken/gone.cpp", "nowhere.cpp");
  struct Case {
    std::string editor_source_dir;
    ToolErrorKind kind;
    std::string message;
  };
  const Case cases[] = {
      {tree.path("missing"), ToolErrorKind::NotFound, "editor source directory not found: " + tree.path("missing")},
      {"", ToolErrorKind::NotFound, "editor source directory not found: "},
      {tree.root() + std::string("\0/x", 3), ToolErrorKind::NotFound,
       "editor source directory not found: " + tree.root() + std::string("\0/x", 3)},
      {tree.path("plain.cpp"), ToolErrorKind::Io,
       "read dir '" + tree.path("plain.cpp") + "': Not a directory (os error 20)"},
      {tree.path("broken"), ToolErrorKind::Io,
       "read source '" + tree.path("broken/gone.cpp") + "': No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto result = list_editor_nodes({c.editor_source_dir});
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().kind, c.kind) << c.message;
    EXPECT_EQ(result.error().message, c.message);
  }
}

}  // namespace
}  // namespace kesto
