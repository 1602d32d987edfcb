/*
 * Tests the text-only path helpers through tables of inputs and expected results. By default only
 * '/' separates components, and a backslash is part of a name unless
 * PathSeparators::SlashOrBackslash is passed. An empty optional means there is no name or parent:
 * an empty path, the root, or a path whose last real component is "." or "..".
 */
#include "json_text_files/paths.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using jtf::PathSeparators;
using Text = std::optional<std::string_view>;

TEST(PathsTest, FileNameAndStemPassOverEmptyAndDotComponents) {
  struct Case {
    std::string_view path;
    Text name;
    Text stem;
  };
  // Trailing separators and "." components are passed over, so "dir//.//" names "dir". The stem
  // drops text from the last dot, unless that dot is the first character: ".mtp" keeps ".mtp" and
  // "file." gives "file".
  const std::vector<Case> cases = {
      {"a/b/rock.moss.mtp", "rock.moss.mtp", "rock.moss"},
      {".mtp", ".mtp", ".mtp"},
      {"dir/.hidden.mtp", ".hidden.mtp", ".hidden"},
      {"noext", "noext", "noext"},
      {"file.", "file.", "file"},
      {"dir/", "dir", "dir"},
      {"dir//.//", "dir", "dir"},
      {"a/./", "a", "a"},
      {"a\\b.mtp", "a\\b.mtp", "a\\b"},
      {"..", std::nullopt, std::nullopt},
      {"a/..", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"./", std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"/.", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Streaming the path labels whichever case fails.
    EXPECT_EQ(jtf::path_file_name(c.path), c.name) << c.path;
    EXPECT_EQ(jtf::path_stem(c.path), c.stem) << c.path;
  }
}

TEST(PathsTest, TemplateNamesTakeBothSeparators) {
  struct Case {
    std::string_view path;
    Text name;
    Text stem;
  };
  // Only the last extension is cut, so "y.tar.gz" gives the stem "y.tar".
  const std::vector<Case> cases = {
      {"a\\b\\c.mtp", "c.mtp", "c"},
      {"C:\\work\\y.tar.gz", "y.tar.gz", "y.tar"},
      {"mixed/sep\\name.mtp", "name.mtp", "name"},
      {"dir\\.\\", "dir", "dir"},
      {"a\\..", std::nullopt, std::nullopt},
      {"\\", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jtf::path_file_name(c.path, PathSeparators::SlashOrBackslash), c.name) << c.path;
    EXPECT_EQ(jtf::path_stem(c.path, PathSeparators::SlashOrBackslash), c.stem) << c.path;
  }
}

TEST(PathsTest, ParentExtensionAndJoin) {
  struct Case {
    std::string_view path;
    Text parent;
  };
  // ".." is not resolved, so the parent of "dir/.." is "dir". Separators just before the name are
  // dropped ("a//story.json" gives "a") but inner ones stay ("a//b"). "." has the empty parent,
  // while "/" and "" have none.
  const std::vector<Case> cases = {
      {"rock.mtp", ""},      {"/rock.mtp", "/"},   {"a//b/rock.mtp", "a//b"}, {"a//story.json", "a"},
      {"dir/rock.mtp/", "dir"}, {"dir/..", "dir"}, {".", ""},                 {"/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(jtf::path_parent(c.path), c.parent) << c.path;

  EXPECT_EQ(jtf::path_extension("demo.replay"), "replay");
  EXPECT_EQ(jtf::path_extension("a.b.c"), "c");
  // A leading dot starts the name rather than an extension, so ".replay" and ".." have none.
  EXPECT_EQ(jtf::path_extension(".replay"), std::nullopt);
  EXPECT_EQ(jtf::path_extension(".."), std::nullopt);
  EXPECT_EQ(jtf::path_extension("none"), std::nullopt);

  // An empty base yields the name alone, and a base already ending in '/' gets no second one.
  EXPECT_EQ(jtf::path_join("", "x"), "x");
  EXPECT_EQ(jtf::path_join("a", "x"), "a/x");
  EXPECT_EQ(jtf::path_join("a/", "x"), "a/x");
  EXPECT_EQ(jtf::path_join("/", "x"), "/x");
}

}  // namespace
