#include "node_catalog/list_editor_nodes.h"

#include <gtest/gtest.h>

#include <string>

#include "json_text_files/scratch_dir.h"

namespace kesto {
namespace {

using jtf::testing::ScratchDir;

TEST(ListEditorNodes, EachFailureHasItsKindAndMessage) {
  ScratchDir tree;
  tree.write("plain.cpp");
  tree.write("broken/a.h", "RegisterExpression(\"AExpression\", u8\"g/a\")");
  tree.link("broken/gone.cpp", "nowhere.cpp");
  struct Case {
    std::string editor_source_dir;
    ToolErrorKind kind;
    std::string message;
  };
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

}  // namespace
}  // namespace kesto
