// A bundle can come from another machine, so the symbolic links in it are
// outside input: loading and saving must neither read nor change anything
// outside the bundle folder through them, while links that stay inside work.

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "json_text_files/json.h"

namespace tapeloom_test {
namespace {

namespace fs = std::filesystem;

// Placed outside every bundle. Its text must never appear in an error message, which would show it
// had been read.
constexpr std::string_view kSecret = "outside secret";

// A scratch folder holding `outside/secret.txt` next to the bundles of a test.
class BundleLinksTest : public PluginTest {
 protected:
  // The base setup runs first so scratch exists before outside/ is made in it.
  void SetUp() override {
    PluginTest::SetUp();
    fs::create_directories(outside());
    write_file(secret(), kSecret);
  }
  fs::path outside() const { return scratch.path() / "outside"; }
  fs::path secret() const { return outside() / "secret.txt"; }

  // A bundle folder with a manifest and an empty steps folder.
  fs::path bundle(const std::string& name, std::string_view manifest) {
    const fs::path folder = scratch.path() / name;
    fs::create_directories(folder / "steps");
    write_file(folder / "story.json", manifest);
    return folder;
  }

  // Every entry below `outside`, with the bytes of each file.
  std::vector<std::pair<std::string, std::string>> outside_contents() const {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(outside())) {
      entries.emplace_back(entry.path().lexically_relative(outside()).string(),
                           entry.is_regular_file() ? read_file(entry.path()) : "");
    }
    // Sorted so two snapshots compare equal whatever order the directory walk returns.
    std::sort(entries.begin(), entries.end());
    return entries;
  }
};

struct RefusedCase {
  const char* label;
  std::string path;
  std::string message;
};

// Each bundle leaves the folder a different way: a relative or absolute step link, a chain of two
// links, a linked steps folder, or a linked manifest.
TEST_F(BundleLinksTest, LoadRefusesPathsThatLeaveThroughLinks) {
  const std::string manifest = R"({"steps": [{"file": "steps/01-a.md"}]})";
  const fs::path step_link = bundle("step.replay", manifest);
  // The link sits in steps/, so "../../" climbs out of step.replay to scratch and then into
  // outside.
  fs::create_symlink("../../outside/secret.txt", step_link / "steps" / "01-a.md");

  const fs::path absolute_link = bundle("absolute.replay", manifest);
  fs::create_symlink(secret(), absolute_link / "steps" / "01-a.md");

  // An inside link that leads on to a second one that leaves.
  const fs::path chain = bundle("chain.replay", manifest);
  // "../hop" resolves within chain.replay; only hop, the second link, leaves.
  fs::create_symlink("../hop", chain / "steps" / "01-a.md");
  fs::create_symlink("../outside/secret.txt", chain / "hop");

  const fs::path steps_link = scratch.path() / "folder.replay";
  fs::create_directories(steps_link);
  write_file(steps_link / "story.json", R"({"steps": [{"file": "steps/secret.txt"}]})");
  // The manifest names steps/secret.txt, which is reachable only through the linked steps folder.
  fs::create_symlink("../outside", steps_link / "steps");

  const fs::path manifest_link = scratch.path() / "manifest.replay";
  fs::create_directories(manifest_link);
  write_file(outside() / "story.json", R"({"title": "outside manifest"})");
  fs::create_symlink("../outside/story.json", manifest_link / "story.json");

  // Shared by the first three cases, which all fail on steps/01-a.md.
  const std::string step_reason = "/steps/01-a.md: step file path leaves the bundle folder";
  const std::vector<RefusedCase> cases = {
      {"relative step link", step_link.string(), "failed to read " + step_link.string() + step_reason},
      {"absolute step link", absolute_link.string(), "failed to read " + absolute_link.string() + step_reason},
      {"chain of links", chain.string(), "failed to read " + chain.string() + step_reason},
      {"steps folder link", steps_link.string(),
       "failed to read " + steps_link.string() + "/steps/secret.txt: step file path leaves the bundle folder"},
      {"manifest link", manifest_link.string(),
       "failed to read " + manifest_link.string() + "/story.json: manifest path leaves the bundle folder"},
      {"manifest link named by the caller's path", (manifest_link / "story.json").string(),
       "failed to read " + (manifest_link / "story.json").string() + ": manifest path leaves the bundle folder"},
  };
  for (const auto& c : cases) {
    const qvabi::PluginError error = fail("tapeloom_load_story", Json{{"path", c.path}});
    EXPECT_EQ(error.kind, 9u) << c.label;
    EXPECT_EQ(error.message, c.message) << c.label;
    // The refusal must come before any bytes are read, so the secret's text is absent from the
    // message.
    EXPECT_EQ(error.message.find(kSecret), std::string::npos) << c.label;
  }
  // Every case must fail without anything reaching the session's recorded statements.
  EXPECT_TRUE(host->session().statements.empty()) << "a refused load records nothing";
}

TEST_F(BundleLinksTest, SaveRefusesToWriteThroughLinksThatLeave) {
  const Json story = parse_or_fail(R"({"title": "new", "steps": [{"id": "a", "content": "overwritten?"}]})");
  const std::string old_manifest = R"({"title": "old"})";

  const fs::path step_link = bundle("step.replay", old_manifest);
  fs::create_symlink("../../outside/secret.txt", step_link / "steps" / "01-a-note.md");

  // A link to a file that does not exist yet must not create it outside.
  const fs::path dangling = bundle("dangling.replay", old_manifest);
  // created.txt does not exist, so a save that followed this link would create a file outside.
  fs::create_symlink("../../outside/created.txt", dangling / "steps" / "01-a-note.md");

  const fs::path steps_link = scratch.path() / "folder.replay";
  fs::create_directories(steps_link);
  write_file(steps_link / "story.json", old_manifest);
  fs::create_symlink("../outside", steps_link / "steps");

  const fs::path manifest_link = scratch.path() / "manifest.replay";
  fs::create_directories(manifest_link / "steps");
  // A save through this link would overwrite the secret with a manifest.
  fs::create_symlink("../outside/secret.txt", manifest_link / "story.json");

  // A snapshot of names and bytes under outside, compared after all saves to catch writes,
  // truncation or new files.
  const auto before = outside_contents();
  const std::vector<RefusedCase> cases = {
      {"step file link", step_link.string(),
       "failed to write " + step_link.string() + "/steps/01-a-note.md: step file path leaves the bundle folder"},
      {"dangling step file link", dangling.string(),
       "failed to write " + dangling.string() + "/steps/01-a-note.md: step file path leaves the bundle folder"},
      {"steps folder link", steps_link.string(),
       "failed to write " + steps_link.string() + "/steps: steps folder path leaves the bundle folder"},
      {"manifest link", manifest_link.string(),
       "failed to write " + manifest_link.string() + "/story.json: manifest path leaves the bundle folder"},
  };
  for (const auto& c : cases) {
    const qvabi::PluginError error = fail("tapeloom_save_story", Json{{"path", c.path}, {"story", story}});
    EXPECT_EQ(error.kind, 9u) << c.label;
    EXPECT_EQ(error.message, c.message) << c.label;
  }
  EXPECT_EQ(outside_contents(), before) << "nothing outside is written, truncated or created";
  EXPECT_EQ(read_file(step_link / "story.json"), old_manifest) << "the refused save keeps the old manifest";
  // The refused save must leave the manifest link in place, not replace it with a regular file.
  EXPECT_TRUE(fs::is_symlink(manifest_link / "story.json"));
  EXPECT_TRUE(host->session().statements.empty()) << "a refused save records nothing";
}

// The bundle folder the caller names may itself be a link; inside it, links
// that stay inside are read and written through.
TEST_F(BundleLinksTest, LinksThatStayInsideKeepWorking) {
  // steps is a link to pages, a folder inside the same bundle.
  const fs::path real = scratch.path() / "real.replay";
  fs::create_directories(real / "pages");
  fs::create_directories(real / "texts");
  fs::create_symlink("pages", real / "steps");
  write_file(real / "texts" / "one.md", "old text");
  // Resolved from the folder the steps link leads to.
  fs::create_symlink("../texts/one.md", real / "pages" / "01-a-note.md");
  const fs::path alias = scratch.path() / "alias.replay";
  // The caller names the bundle through this alias, which the test expects to be followed.
  fs::create_symlink(real, alias);

  // The first step has id "a" and the second none. The checks below expect them to become
  // 01-a-note.md and 02-s02-note.md.
  const Json story = parse_or_fail(R"({"steps": [{"id": "a", "content": "new text"}, {"content": "second"}]})");
  run("tapeloom_save_story", Json{{"path", alias.string()}, {"story", story}});
  EXPECT_EQ(read_file(real / "texts" / "one.md"), "new text") << "written through the inside link";
  // The save writes through the link and must keep it, not replace it.
  EXPECT_TRUE(fs::is_symlink(real / "pages" / "01-a-note.md")) << "the link itself stays";
  EXPECT_EQ(read_file(real / "pages" / "02-s02-note.md"), "second");

  const Json loaded = run("tapeloom_load_story", Json{{"path", alias.string()}});
  EXPECT_EQ(loaded["steps"][0]["content"], "new text");
  EXPECT_EQ(loaded["steps"][1]["content"], "second");
}

}  // namespace
}  // namespace tapeloom_test
