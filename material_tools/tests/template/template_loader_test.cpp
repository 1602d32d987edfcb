/*
 * Tests kesto::load_template_input and kesto::read_template_file. The fixture builds a scratch
 * folder holding a loadable template, a file with a non-UTF-8 byte, a file that is not JSON, and a
 * directory whose name ends in ".mtp". Table-driven cases write "{dir}" for that folder, and
 * expand swaps in the real path before each call and each comparison. Success rows check the
 * display path, template name, source path and compact root. Failure rows check the error kind and
 * match a regex against the whole message. Separate tests cover NUL bytes in paths, a byte order
 * mark fixture, and that read_template_file does not trim its path.
 */
#include "template/template_loader.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/json.h"
#include "json_text_files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using jtf::Json;
using kesto::ToolErrorKind;

// Builds a path under the compile-time KESTO_TEMPLATE_FIXTURES folder, which holds files shared by
// every test. The scratch folder holds files made per test.
std::string fixture(const std::string& name) { return std::string(KESTO_TEMPLATE_FIXTURES) + "/" + name; }

class TemplateLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "folder.mtp");
    write("rock.moss.mtp", R"({"from": "file"})");
    write("bad_utf8.mtp", "{\"a\": \"\xff\"}");
    write("broken.mtp", "{\"a\": }");
  }

  // Binary mode writes the bytes unchanged, so the invalid byte in bad_utf8.mtp reaches the loader
  // as written.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // "{dir}" in a case's texts stands for the test's own folder.
  std::string expand(std::string text) const {
    const std::string marker = "{dir}";
    // Each search resumes at the index where the last replacement began. Every occurrence is
    // replaced: "{dir}/a.mtp" becomes "<scratch path>/a.mtp".
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
      text.replace(at, marker.size(), dir_.string());
    }
    return text;
  }
  // Keeps nullopt as nullopt, so an expected source_path of nullopt compares equal to an inline
  // load's missing source path.
  std::optional<std::string> expand(const std::optional<std::string>& text) const {
    return text ? std::optional<std::string>(expand(*text)) : std::nullopt;
  }

  // scratch_ is declared before dir_, so it is constructed first; dir_'s initializer reads
  // scratch_.path(). Swapping the two declarations would read an unconstructed member.
  jtf::testing::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
};

// path, content and label are inputs. The rest are the expected result. display_path and
// source_path go through expand; template_name does not.
struct LoadCase {
  std::string name;
  std::string path;
  std::optional<std::string> content;
  std::optional<std::string> label;
  // success
  std::string display_path;
  std::string template_name;
  std::optional<std::string> source_path;
  std::string root_json;  // compact form of the expected root
};

TEST_F(TemplateLoader, LoadsInlineAndFileInput) {
  // The rows show the loader's rules. Content that is not blank wins over the path, even when the
  // path names no file. The name is the stem of the label, or else of the path, and only the last
  // extension is dropped ("rock.moss.mtp" gives "rock.moss"). A blank or missing label on inline
  // content falls back to "attached.mtp", shown as "<inline:...>". A label whose stem is empty
  // gives "material". Labels, paths and content are trimmed of Unicode white space, and blank
  // content falls back to the path.
  const std::vector<LoadCase> cases = {
      {"inline wins; a path naming no file only names it", "{dir}/nowhere/gone.mtp", R"({"from":"inline"})",
       std::nullopt, "{dir}/nowhere/gone.mtp", "gone", "{dir}/nowhere/gone.mtp", R"({"from":"inline"})"},
      {"inline name comes from the label when given", "{dir}/rock.moss.mtp", R"([1])", "other.mtp",
       "{dir}/rock.moss.mtp", "other", "{dir}/rock.moss.mtp", "[1]"},
      {"inline, blank label, no path", "", "{}", " \t", "<inline:attached.mtp>", "attached", std::nullopt, "{}"},
      {"inline, label with folders and two dots", "", "{}", "shaders/rock.moss.mtp",
       "<inline:shaders/rock.moss.mtp>", "rock.moss", std::nullopt, "{}"},
      {"inline, label of two dots has no stem", "", "{}", "..", "<inline:..>", "material", std::nullopt, "{}"},
      {"inline, label trimmed", "", "{}", "  x.mtp \u3000", "<inline:x.mtp>", "x", std::nullopt, "{}"},
      {"inline content trimmed of Unicode white space", "", "\u3000\u00a0 {\"a\": 1}\n\u2003", std::nullopt,
       "<inline:attached.mtp>", "attached", std::nullopt, R"({"a":1})"},
      {"file; a label without content is ignored", "{dir}/rock.moss.mtp", std::nullopt, "label.mtp",
       "{dir}/rock.moss.mtp", "rock.moss", "{dir}/rock.moss.mtp", R"({"from":"file"})"},
      {"blank content falls back to the path", "  {dir}/rock.moss.mtp\t", " \n ", std::nullopt,
       "{dir}/rock.moss.mtp", "rock.moss", "{dir}/rock.moss.mtp", R"({"from":"file"})"},
      {"a root of any kind loads", "", "[1, 2]", std::nullopt, "<inline:attached.mtp>", "attached", std::nullopt,
       "[1,2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The label is passed unexpanded because no row puts "{dir}" in a label.
    auto loaded = kesto::load_template_input(expand(c.path), expand(c.content), c.label);
    // ASSERT stops this case on failure, so the loaded-> reads below never touch an empty result,
    // and the loader's message is printed.
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    EXPECT_EQ(loaded->display_path, expand(c.display_path));
    EXPECT_EQ(loaded->template_name, c.template_name);
    EXPECT_EQ(loaded->source_path, expand(c.source_path));
    // Comparing compact text makes spacing in the content irrelevant: "[1, 2]" is expected back as
    // "[1,2]".
    EXPECT_EQ(jtf::write_compact(loaded->root), c.root_json);
  }
}

struct FailCase {
  std::string name;
  std::string path;
  std::optional<std::string> content;
  ToolErrorKind kind;
  std::string message_pattern;  // ECMAScript regex over the whole message, "{dir}" expanded
};

// Kinds by cause: nothing usable given, or text that is not JSON, gives InvalidInput. A path
// naming nothing gives NotFound, with the trimmed path unquoted. A path that exists but cannot be
// read as UTF-8 text gives Io, with the path quoted.
TEST_F(TemplateLoader, ReportsUnusableInput) {
  const std::vector<FailCase> cases = {
      {"nothing given", "", std::nullopt, ToolErrorKind::InvalidInput,
       "missing required field: template_path or template_content"},
      {"blank path and blank content", " \u3000", "\t\n", ToolErrorKind::InvalidInput,
       "missing required field: template_path or template_content"},
      {"missing file, trimmed path unquoted", "  {dir}/missing.mtp ", std::nullopt, ToolErrorKind::NotFound,
       "template not found: {dir}/missing\\.mtp"},
      {"folder passes the metadata step and fails to read", "{dir}/folder.mtp", std::nullopt, ToolErrorKind::Io,
       "read template '{dir}/folder\\.mtp': .+"},
      {"invalid UTF-8", "{dir}/bad_utf8.mtp", std::nullopt, ToolErrorKind::Io,
       "read template '{dir}/bad_utf8\\.mtp': stream did not contain valid UTF-8"},
      {"file that is no JSON", "{dir}/broken.mtp", std::nullopt, ToolErrorKind::InvalidInput,
       "parse \\.mtp json: .+ at line 1 column \\d+"},
      {"inline text that is no JSON", "{dir}/rock.moss.mtp", "{\"a\": 1} trailing", ToolErrorKind::InvalidInput,
       "parse \\.mtp json: .+ at line 1 column \\d+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No label is passed because no failure here depends on one.
    auto loaded = kesto::load_template_input(expand(c.path), expand(c.content), std::nullopt);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind, c.kind);
    const std::string pattern = expand(c.message_pattern);
    // regex_match must match the whole message, not a substring, so the ".+" parts are what allow
    // the reader's variable wording.
    EXPECT_TRUE(std::regex_match(loaded.error().message, std::regex(pattern)))
        << loaded.error().message << "\n  does not match: " << pattern;
  }
}

// The file system would stop at the NUL and find "rock.moss.mtp"; the named file does not exist.
TEST_F(TemplateLoader, PathWithNulByteIsNotFound) {
  // std::string(1, '\0') is needed because a NUL inside a string literal would end the C string
  // before it reached std::string.
  const std::string path = expand(std::string("{dir}/rock.moss.mtp")) + std::string(1, '\0') + "x";
  auto loaded = kesto::load_template_input(path, std::nullopt, std::nullopt);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind, ToolErrorKind::NotFound);
  // The loader's message repeats the path with its NUL and trailing "x" intact. read_template_file
  // below, given the same path, reports Io instead of NotFound.
  EXPECT_EQ(loaded.error().message, "template not found: " + path);

  auto read = kesto::read_template_file(path);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, ToolErrorKind::Io);
  EXPECT_TRUE(read.error().message.starts_with("read template '" + path + "': ")) << read.error().message;
}

TEST(TemplateFile, ByteOrderMarkIsAParseErrorAtTheFirstCharacter) {
  auto loaded = kesto::load_template_input(fixture("bom.mtp"), std::nullopt, std::nullopt);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind, ToolErrorKind::InvalidInput);
  EXPECT_TRUE(loaded.error().message.starts_with("parse .mtp json: ")) << loaded.error().message;
  EXPECT_TRUE(loaded.error().message.ends_with(" at line 1 column 1")) << loaded.error().message;
}

// A leading space stays in the path, so the file is not found and the quoted path in the message
// starts with that space. The same file name without the space reads, as full.mtp shows.
TEST(TemplateFile, ReadTemplateFileUsesThePathUnchanged) {
  const std::string path = fixture("bom.mtp");
  auto read = kesto::read_template_file(" " + path);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, ToolErrorKind::Io);
  EXPECT_TRUE(read.error().message.starts_with("read template ' " + path + "': ")) << read.error().message;

  auto full = kesto::read_template_file(fixture("full.mtp"));
  ASSERT_TRUE(full.has_value()) << full.error().message;
  EXPECT_TRUE(full->is_object());
}

}  // namespace
