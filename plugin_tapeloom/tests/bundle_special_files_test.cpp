// What stands at a bundle's manifest or step file is the bundle's doing, not
// the user's: anything but a regular file there is refused on load and on
// save, and never waited on.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "json_text_files/in_child.h"
#include "json_text_files/json.h"
#include "test_support.h"

namespace tapeloom_test {
namespace {

namespace fs = std::filesystem;

void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

class BundleSpecialFilesTest : public PluginTest {};

TEST_F(BundleSpecialFilesTest, AFifoAtTheManifestOrAStepFileIsRefusedWithoutWaiting) {
  const std::string manifest_fifo = scratch / "manifest.replay";
  fs::create_directories(fs::path(manifest_fifo) / "steps");
  make_fifo(fs::path(manifest_fifo) / "story.json");
  const std::string step_fifo = scratch / "step.replay";
  fs::create_directories(fs::path(step_fifo) / "steps");
  write_file(fs::path(step_fifo) / "story.json", R"({"steps": [{"file": "steps/01-s01-note.md"}]})");
  make_fifo(fs::path(step_fifo) / "steps" / "01-s01-note.md");
  const Json story = parse_or_fail(R"({"steps": [{"content": "text"}]})");

  struct Case {
    std::string command;
    Json args;
    std::string expected;
  };
  const Case cases[] = {
      {"tapeloom_load_story", Json{{"path", manifest_fifo}},
       "9: failed to read " + manifest_fifo + "/story.json: not a regular file"},
      {"tapeloom_save_story", Json{{"path", manifest_fifo}, {"story", story}},
       "9: write " + manifest_fifo + "/story.json: not a regular file"},
      {"tapeloom_load_story", Json{{"path", step_fifo}},
       "9: failed to read " + step_fifo + "/steps/01-s01-note.md: not a regular file"},
      {"tapeloom_save_story", Json{{"path", step_fifo}, {"story", story}},
       "9: write " + step_fifo + "/steps/01-s01-note.md: not a regular file"},
  };
  for (const Case& c : cases) {
    // A regression waits on the FIFO: the child's alarm turns that into a failure.
    const std::string outcome = jtf::testing::text_from_child([&] {
      auto child_host = loaded_host(scratch);
      auto result = child_host->run_command(c.command, c.args);
      if (result) return std::string("<succeeded>");
      return std::to_string(result.error().kind) + ": " + result.error().message;
    });
    EXPECT_EQ(outcome, c.expected) << c.command;
  }
  EXPECT_TRUE(recents_rows(scratch).empty()) << "no refused story is recorded";
}

}  // namespace
}  // namespace tapeloom_test
