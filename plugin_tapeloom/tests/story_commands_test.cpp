// Loading and saving stories, as bundles and as plain files, through the
// plug-in's commands.

#include <filesystem>
#include <string>

#include <unistd.h>

#include "test_support.h"
#include "json_text_files/json.h"

namespace tapeloom_test {
namespace {

namespace fs = std::filesystem;

// Fixture stories read by these tests; load tests only read them, never write to them.
const fs::path kStories = kFixtures / "stories";

// One row of a table-driven failure check. An empty message means only the kind is compared.
struct ErrorCase {
  const char* label;
  std::string command;
  Json args;
  std::uint64_t kind;
  std::string message;
};

class StoryCommandsTest : public PluginTest {};

// For each step with a "file", the bundle loader reads that path relative to the bundle folder
// into content, and fileBefore into contentBefore. The file key stays, a step without a file gets
// no content, and other keys such as tags pass through.
TEST_F(StoryCommandsTest, LoadsABundleWithItsStepTexts) {
  const std::string path = (kStories / "demo.replay").string();
  const Json story = run("tapeloom_load_story", Json{{"path", path}});
  const Json& steps = story["steps"];
  EXPECT_EQ(steps[0]["content"], "Write a parser.");
  EXPECT_EQ(steps[0]["contentBefore"], "Write a lexer.");
  EXPECT_EQ(steps[0]["file"], "steps/01-intro-prompt.md") << "file stays in the document";
  EXPECT_EQ(steps[1]["content"], "Line one\nLine two\n");
  EXPECT_FALSE(steps[2].contains("content")) << "a step without file gets no content";
  EXPECT_EQ(story["tags"], Json::array({"fixture"}));
}

TEST_F(StoryCommandsTest, LoadsABundleThroughItsManifestPath) {
  const Json by_manifest = run("tapeloom_load_story", Json{{"path", (kStories / "demo.replay" / "story.json").string()}});
  const Json by_folder = run("tapeloom_load_story", Json{{"path", (kStories / "demo.replay").string()}});
  EXPECT_EQ(by_manifest, by_folder);
}

// A plain file comes back exactly as parsed. The compact output keeps 3 as an integer and 1.0 as a
// fraction.
TEST_F(StoryCommandsTest, LoadsAPlainFileAsParsedKeepingNumberKinds) {
  const Json story = run("tapeloom_load_story", Json{{"path", (kStories / "plain.json").string()}});
  EXPECT_EQ(jtf::write_compact(story),
            R"({"count":3,"id":"plain-1","score":1.0,"steps":[{"content":"inline text","type":"answer"}],"title":"Plain one"})");
}

// A bare "story.json" has no folder part, so the current folder is the bundle root. The working
// folder is restored before the first ASSERT, because a failing ASSERT returns at once and would
// leave it changed for later tests.
TEST_F(StoryCommandsTest, ABareStoryJsonUsesTheCurrentFolderAsRoot) {
  const fs::path bundle = scratch.path() / "here";
  fs::create_directories(bundle / "steps");
  write_file(bundle / "story.json", R"({"steps": [{"file": "steps/a.md"}]})");
  write_file(bundle / "steps" / "a.md", "from the current folder");
  const fs::path previous = fs::current_path();
  fs::current_path(bundle);
  auto story = host->run_command("tapeloom_load_story", Json{{"path", "story.json"}});
  fs::current_path(previous);
  ASSERT_TRUE(story.has_value()) << story.error().message;
  EXPECT_EQ((*story)["steps"][0]["content"], "from the current folder");
}

// Step files are named by position, id and type: NN-id-type.md, with "sNN" when the id is missing
// and "note" when the type is missing. contentBefore goes to a -before.md file. In step 3, the
// slash, colon and backslash of the id and the line feed and U+0085 of the type each become one
// underscore. The manifest swaps content and contentBefore for file and fileBefore, keeps other
// keys, and leaves the non-object step 7 unchanged.
TEST_F(StoryCommandsTest, SavesABundleWithStepFilesAndAManifest) {
  const std::string path = scratch / "new.replay";
  const Json story = parse_or_fail(R"({
    "title": "T", "id": "x",
    "steps": [
      {"id": "intro", "type": "prompt", "content": "Hello", "contentBefore": "Old", "extra": [1, 2.0]},
      {"content": ""},
      {"id": "a/b:c\\d", "type": "x\ny\u0085", "content": "odd names"},
      7
    ]})");
  EXPECT_EQ(run("tapeloom_save_story", Json{{"path", path}, {"story", story}}),
            (Json{{"ok", true}, {"path", path}}));

  EXPECT_EQ(read_file(fs::path(path) / "steps" / "01-intro-prompt.md"), "Hello");
  EXPECT_EQ(read_file(fs::path(path) / "steps" / "01-intro-prompt-before.md"), "Old");
  EXPECT_EQ(read_file(fs::path(path) / "steps" / "02-s02-note.md"), "") << "an empty text still gets its file";
  EXPECT_EQ(read_file(fs::path(path) / "steps" / "03-a_b_c_d-x_y_.md"), "odd names");

  const std::string manifest = read_file(fs::path(path) / "story.json");
  EXPECT_NE(manifest.back(), '\n') << "no line feed at the end";
  Json expected = story;
  expected["steps"][0] = parse_or_fail(R"({"extra": [1, 2.0], "file": "steps/01-intro-prompt.md",
      "fileBefore": "steps/01-intro-prompt-before.md", "id": "intro", "type": "prompt"})");
  expected["steps"][1] = parse_or_fail(R"({"file": "steps/02-s02-note.md"})");
  expected["steps"][2] = parse_or_fail(R"({"file": "steps/03-a_b_c_d-x_y_.md", "id": "a/b:c\\d", "type": "x\ny\u0085"})");
  EXPECT_EQ(manifest, jtf::write_pretty(expected));
}

// Loading a saved bundle gives back the original story plus the file and fileBefore keys the save
// added.
TEST_F(StoryCommandsTest, ASavedBundleReadsBackWithItsTexts) {
  const std::string path = scratch / "round.replay";
  const Json story = parse_or_fail(R"({"title": "R", "steps": [
      {"id": "a", "content": "one", "contentBefore": "zero"},
      {"type": "answer", "content": "two\n"}]})");
  run("tapeloom_save_story", Json{{"path", path}, {"story", story}});
  Json expected = story;
  expected["steps"][0]["file"] = "steps/01-a-note.md";
  expected["steps"][0]["fileBefore"] = "steps/01-a-note-before.md";
  expected["steps"][1]["file"] = "steps/02-s02-answer.md";
  EXPECT_EQ(run("tapeloom_load_story", Json{{"path", path}}), expected);
}

// Naming a step file that was never written would make the bundle unloadable.
TEST_F(StoryCommandsTest, AStepWithoutContentNamesNoFileAndTheBundleStillLoads) {
  // Only a step whose content is text gets a file. The first step has none, so none is named or
  // written. The null step stays null. The number 5 as content is dropped while the step's own
  // file key is kept. The fourth step is still numbered 04 by its position.
  const std::string path = scratch / "sparse.replay";
  const Json story = parse_or_fail(R"({"steps": [{"id": "empty"}, null, {"content": 5, "file": "steps/kept.md"},
                                          {"content": "real"}]})");
  run("tapeloom_save_story", Json{{"path", path}, {"story", story}});
  // Written after the save, because the manifest only names steps/kept.md, and the load needs it
  // to exist.
  write_file(fs::path(path) / "steps" / "kept.md", "kept");

  const Json manifest = parse_or_fail(read_file(fs::path(path) / "story.json"));
  EXPECT_EQ(manifest["steps"][0], (Json{{"id", "empty"}}));
  EXPECT_TRUE(manifest["steps"][1].is_null());
  EXPECT_EQ(manifest["steps"][2], (Json{{"file", "steps/kept.md"}})) << "a content that is no text is dropped";
  EXPECT_EQ(manifest["steps"][3]["file"], "steps/04-s04-note.md");
  EXPECT_FALSE(fs::exists(fs::path(path) / "steps" / "01-empty-note.md"));

  const Json loaded = run("tapeloom_load_story", Json{{"path", path}});
  EXPECT_EQ(loaded["steps"][2]["content"], "kept");
  EXPECT_EQ(loaded["steps"][3]["content"], "real");
}

// Numbers are padded to at least two digits: step 3 is "03", step 9 is "09", and step 100 keeps
// all three digits as "100".
TEST_F(StoryCommandsTest, StepNumbersHaveAtLeastTwoDigits) {
  Json steps = Json::array();
  for (int i = 0; i < 100; ++i) steps.push_back(Json{{"content", std::to_string(i + 1)}});
  const std::string path = scratch / "long.replay";
  run("tapeloom_save_story", Json{{"path", path}, {"story", Json{{"steps", steps}}}});
  EXPECT_EQ(read_file(fs::path(path) / "steps" / "03-s03-note.md"), "3");
  EXPECT_EQ(read_file(fs::path(path) / "steps" / "09-s09-note.md"), "9");
  EXPECT_EQ(read_file(fs::path(path) / "steps" / "100-s100-note.md"), "100");
}

// A null story goes into a plain file as "null". An array goes into a bundle's manifest as it is,
// and its steps folder is created but left empty.
TEST_F(StoryCommandsTest, SavesStoriesThatAreNoObjectsUnchanged) {
  run("tapeloom_save_story", Json{{"path", scratch / "null.json"}, {"story", nullptr}});
  EXPECT_EQ(read_file(scratch.path() / "null.json"), "null");

  run("tapeloom_save_story", Json{{"path", scratch / "list.replay"}, {"story", Json::array({1, "a"})}});
  EXPECT_EQ(read_file(scratch.path() / "list.replay" / "story.json"), "[\n  1,\n  \"a\"\n]");
  EXPECT_TRUE(fs::is_empty(scratch.path() / "list.replay" / "steps"));
}

TEST_F(StoryCommandsTest, PathTextDecidesBetweenBundleAndPlainFile) {
  const Json story = parse_or_fail(R"({"steps": [{"content": "inline"}]})");
  run("tapeloom_save_story", Json{{"path", scratch / "upper.REPLAY"}, {"story", story}});
  EXPECT_TRUE(fs::is_regular_file(scratch.path() / "upper.REPLAY")) << "extensions compare exactly";
  EXPECT_EQ(read_file(scratch.path() / "upper.REPLAY"), jtf::write_pretty(story));

  const fs::path folder = scratch.path() / "named" / "story.json";
  run("tapeloom_save_story", Json{{"path", folder.string()}, {"story", story}});
  EXPECT_EQ(read_file(scratch.path() / "named" / "steps" / "01-s01-note.md"), "inline");

  // An existing folder with a manifest is a bundle whatever its name.
  fs::create_directories(scratch.path() / "plainname");
  write_file(scratch.path() / "plainname" / "story.json", "{}");
  run("tapeloom_save_story", Json{{"path", scratch / "plainname"}, {"story", story}});
  EXPECT_TRUE(fs::exists(scratch.path() / "plainname" / "steps" / "01-s01-note.md"));
}

// A whitespace path, including U+3000, trims to nothing and counts as missing. A missing path and
// a plain file named like a bundle give kind 8; every other case gives kind 9. A folder with no
// manifest is read as a plain file. Step paths are joined to the bundle with "/", so the absolute
// step path shows as "//etc/hostname". Save failures start with "write" or "create dir".
TEST_F(StoryCommandsTest, ReportsArgumentReadAndWriteFailures) {
  const std::string missing = scratch / "missing.replay";
  const std::string empty_bundle = scratch / "empty.replay";
  write_file(empty_bundle, "not a folder");
  const std::string folder = scratch / "folder";
  fs::create_directories(folder);
  const std::string not_utf8 = scratch / "bytes.json";
  write_file(not_utf8, "{\"title\": \"\xff\"}");
  const std::string a_file = scratch / "file.txt";
  write_file(a_file, "x");
  const std::string escaping = (kStories / "escaping.replay").string();
  const std::string absolute = (kStories / "absolute.replay").string();
  const std::string broken = (kStories / "broken.json").string();
  const std::string step_gone = scratch / "gone.replay";
  fs::create_directories(step_gone);
  write_file(fs::path(step_gone) / "story.json", R"({"steps": [{"file": "steps/none.md"}]})");
  const std::string bad_manifest = scratch / "bad.replay";
  fs::create_directories(bad_manifest);
  write_file(fs::path(bad_manifest) / "story.json", "{\"a\": }");

  const std::vector<ErrorCase> cases = {
      {"no arguments", "tapeloom_load_story", nullptr, 9, "missing required field: path"},
      {"path not text", "tapeloom_load_story", Json{{"path", 3}}, 9, "missing required field: path"},
      {"blank path", "tapeloom_save_story", Json{{"path", " \t\u3000"}, {"story", 1}}, 9,
       "missing required field: path"},
      {"no story", "tapeloom_save_story", Json{{"path", scratch / "s.json"}}, 9, "missing required field: story"},
      {"missing path", "tapeloom_load_story", Json{{"path", missing}}, 8, "path not found: " + missing},
      {"file named like a bundle", "tapeloom_load_story", Json{{"path", empty_bundle}}, 8,
       "story.json not found in " + empty_bundle},
      {"folder without manifest", "tapeloom_load_story", Json{{"path", folder}}, 9,
       "failed to read " + folder + ": Is a directory (os error 21)"},
      {"not UTF-8", "tapeloom_load_story", Json{{"path", not_utf8}}, 9,
       "failed to read " + not_utf8 + ": stream did not contain valid UTF-8"},
      {"broken plain file", "tapeloom_load_story", Json{{"path", broken}}, 9, ""},
      {"broken manifest", "tapeloom_load_story", Json{{"path", bad_manifest}}, 9, ""},
      {"missing step file", "tapeloom_load_story", Json{{"path", step_gone}}, 9,
       "failed to read " + step_gone + "/steps/none.md: No such file or directory (os error 2)"},
      {"step file outside the bundle", "tapeloom_load_story", Json{{"path", escaping}}, 9,
       "failed to read " + escaping +
           "/steps/../../demo.replay/steps/02-s02-note.md: step file path leaves the bundle folder"},
      {"absolute step file", "tapeloom_load_story", Json{{"path", absolute}}, 9,
       "failed to read " + absolute + "//etc/hostname: step file path leaves the bundle folder"},
      {"write into a folder", "tapeloom_save_story", Json{{"path", folder}, {"story", 1}}, 9,
       "write " + folder + ": Is a directory (os error 21)"},
      {"plain file in a missing folder", "tapeloom_save_story",
       Json{{"path", scratch / "nowhere/s.json"}, {"story", 1}}, 9,
       "write " + (scratch / "nowhere/s.json") + ": No such file or directory (os error 2)"},
      {"bundle under a file", "tapeloom_save_story", Json{{"path", a_file + "/b.replay"}, {"story", 1}}, 9,
       "create dir " + a_file + "/b.replay: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    const qvabi::PluginError error = fail(c.command, c.args);
    EXPECT_EQ(error.kind, c.kind) << c.label;
    // Parser messages for broken JSON are left out of the table; only their prefixes are checked
    // below.
    if (!c.message.empty()) {
      EXPECT_EQ(error.message, c.message) << c.label;
    }
  }
  EXPECT_EQ(fail("tapeloom_load_story", Json{{"path", broken}}).message.rfind("invalid JSON: ", 0), 0u);
  EXPECT_EQ(fail("tapeloom_load_story", Json{{"path", bad_manifest}}).message.rfind("invalid story.json: ", 0), 0u);
  // Each case fails before the recording statement, so the session logs no SQL at all.
  EXPECT_TRUE(host->session().statements.empty()) << "no failed command may reach the database";
}

// The C library would end such a path at the NUL and work on the file named by
// the part before it.
TEST_F(StoryCommandsTest, APathWithANulByteNamesNoOtherFile) {
  const std::string kept = scratch / "kept.json";
  write_file(kept, "{\"keep\": 1}");
  const std::string plain = kept + std::string(1, '\0') + ".bak";
  const std::string bundle = kept + std::string(1, '\0') + ".replay";
  const std::string step_nul = scratch / "stepnul.replay";
  fs::create_directories(fs::path(step_nul) / "steps");
  write_file(fs::path(step_nul) / "steps" / "a.md", "hidden");
  write_file(fs::path(step_nul) / "story.json", R"({"steps": [{"file": "steps/a.md\u0000.txt"}]})");
  const std::string nul_reason = ": file name contained an unexpected NUL byte";

  const std::vector<ErrorCase> cases = {
      {"load", "tapeloom_load_story", Json{{"path", plain}}, 8, "path not found: " + plain},
      {"plain save", "tapeloom_save_story", Json{{"path", plain}, {"story", 1}}, 9, "write " + plain + nul_reason},
      {"bundle save", "tapeloom_save_story", Json{{"path", bundle}, {"story", 1}}, 9,
       "create dir " + bundle + nul_reason},
      {"step file", "tapeloom_load_story", Json{{"path", step_nul}}, 9,
       "failed to read " + step_nul + "/steps/a.md" + std::string(1, '\0') + ".txt" + nul_reason},
  };
  for (const auto& c : cases) {
    const qvabi::PluginError error = fail(c.command, c.args);
    EXPECT_EQ(error.kind, c.kind) << c.label;
    EXPECT_EQ(error.message, c.message) << c.label;
  }
  EXPECT_EQ(read_file(kept), "{\"keep\": 1}");
  EXPECT_TRUE(fs::is_regular_file(kept));
}

TEST_F(StoryCommandsTest, AFailedBundleSaveKeepsTheFilesWrittenBeforeIt) {
  const std::string path = scratch / "partial.replay";
  run("tapeloom_save_story", Json{{"path", path}, {"story", Json{{"title", "old"}}}});
  // A folder where the second step file goes makes that write fail.
  fs::create_directories(fs::path(path) / "steps" / "02-s02-note.md");
  const Json story = parse_or_fail(R"({"title": "new", "steps": [{"content": "1"}, {"content": "2"}]})");
  const qvabi::PluginError error = fail("tapeloom_save_story", Json{{"path", path}, {"story", story}});
  EXPECT_EQ(error.kind, 9u);
  EXPECT_EQ(error.message, "write " + path + "/steps/02-s02-note.md: Is a directory (os error 21)");
  EXPECT_EQ(read_file(fs::path(path) / "steps" / "01-s01-note.md"), "1");
  EXPECT_EQ(read_file(fs::path(path) / "story.json"), "{\n  \"title\": \"old\"\n}");
}

}  // namespace
}  // namespace tapeloom_test
