// The recents table: what load and save record, list and remove, and SQL
// quoting of texts that come from outside.

#include <chrono>
#include <cstdint>
#include <string>

#include "test_support.h"
#include "json_text_files/json.h"

namespace tapeloom_test {
namespace {

namespace fs = std::filesystem;

// Whole seconds since the Unix epoch from system_clock, the same unit the plug-in writes into
// opened_at.
std::uint64_t now_seconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// True only for non-empty text of ASCII digits, so "" and "-3" both fail.
bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

class RecentsTest : public PluginTest {
 protected:
  // Writes rows straight into the table, behind the plug-in's back.
  void insert_rows(const std::vector<std::array<std::string, 4>>& rows) {
    // Opens the host's database file in the scratch folder. The four values go into the SQL
    // between single quotes as they are, in column order id, path, title, opened_at, so test rows
    // keep to texts without a quote. ASSERT_TRUE here ends only this helper, not the calling test.
    auto database = tapeloom_host::SqliteDatabase::open(scratch / "host.sqlite");
    ASSERT_TRUE(database.has_value());
    for (const auto& [id, path, title, opened_at] : rows) {
      auto done = (*database)->execute("INSERT INTO plugin_dev_quorvanel_tapeloom_recents VALUES ('" + id + "', '" +
                                       path + "', '" + title + "', '" + opened_at + "')");
      ASSERT_TRUE(done.has_value()) << done.error();
    }
  }
};

// Null, a number, an empty object and an empty array all list the same way, so the argument is
// never read.
TEST_F(RecentsTest, ListIgnoresItsArgumentAndStartsEmpty) {
  for (const Json& args : {Json(), Json(5), Json::object(), Json::array()}) {
    EXPECT_EQ(run("tapeloom_list_recents", args), Json::array());
  }
}

// The plain fixture's load records its own id and title. The save of a story without a title
// records "Untitled". Both rows hold opened_at as decimal seconds.
TEST_F(RecentsTest, LoadAndSaveRecordTitleIdPathAndTime) {
  const std::uint64_t before = now_seconds();
  run("tapeloom_load_story", Json{{"path", (kFixtures / "stories" / "plain.json").string()}});
  run("tapeloom_save_story", Json{{"path", scratch / "untitled.json"}, {"story", Json{{"id", "u-1"}}}});
  const std::uint64_t after = now_seconds();

  const Json rows = recents_rows(scratch);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], "plain-1");
  EXPECT_EQ(rows[0]["title"], "Plain one");
  EXPECT_EQ(rows[0]["path"], (kFixtures / "stories" / "plain.json").string());
  EXPECT_EQ(rows[1]["id"], "u-1");
  EXPECT_EQ(rows[1]["title"], "Untitled");
  // Taking before and after around both commands lets opened_at fall anywhere in that span, so
  // crossing a second boundary cannot fail the check.
  for (const Json& row : rows) {
    const std::string opened_at = row["opened_at"].get<std::string>();
    ASSERT_TRUE(all_digits(opened_at)) << opened_at;
    EXPECT_GE(std::stoull(opened_at), before);
    EXPECT_LE(std::stoull(opened_at), after);
  }

  // The listing carries the same rows with the columns as keys.
  const Json listed = run("tapeloom_list_recents", Json::object());
  ASSERT_EQ(listed.size(), 2u);
  // Each listed entry has exactly four keys, one per column, and nothing more.
  for (const Json& entry : listed) {
    EXPECT_EQ(entry.size(), 4u);
    EXPECT_TRUE(entry.contains("id") && entry.contains("path") && entry.contains("title") &&
                entry.contains("opened_at"));
  }
}

// On load, the title comes from the story when it is text; otherwise the file stem is used. The
// bundle folder demo.replay gives "demo", its manifest path gives "story", and the copy whose
// title is the number 5 gives "demo". The file whose name is not UTF-8 gets "Untitled". A save
// records "Untitled" for an object without a title.
TEST_F(RecentsTest, TitleFallsBackToTheFileStemOnLoadOnly) {
  const fs::path stories = kFixtures / "stories";
  struct Case {
    std::string path;
    std::string title;
  };
  const std::string copied = scratch / "demo.json";
  write_file(copied, "{\"title\": 5}");
  // A host that breaks the UTF-8 rule for texts gets no broken title.
  const std::string not_utf8 = scratch / "\xff\xfe.json";
  write_file(not_utf8, "{}");
  for (const Case& c : {Case{(stories / "demo.replay").string(), "demo"},
                        Case{(stories / "demo.replay" / "story.json").string(), "story"},
                        Case{copied, "demo"}, Case{not_utf8, "Untitled"}}) {
    run("tapeloom_load_story", Json{{"path", c.path}});
    bool found = false;
    for (const Json& row : recents_rows(scratch)) {
      if (row["path"] == c.path) {
        found = true;
        EXPECT_EQ(row["title"], c.title) << c.path;
      }
    }
    EXPECT_TRUE(found) << c.path;
  }
  // Saving never uses the stem.
  run("tapeloom_save_story", Json{{"path", scratch / "named.json"}, {"story", Json::object()}});
  const Json rows = run("tapeloom_list_recents", nullptr);
  bool saved_untitled = false;
  // |= keeps a match found in any row, since the list order is not checked here.
  for (const Json& row : rows) saved_untitled |= row["path"] == scratch / "named.json" && row["title"] == "Untitled";
  EXPECT_TRUE(saved_untitled);
}

// Saving a null story writes "null" and records a row whose id is "story-" followed by digits.
// Loading the same path again leaves a single row for that path.
TEST_F(RecentsTest, AStoryWithoutIdGetsAFreshIdAndKeepsOneRowPerPath) {
  const std::string path = scratch / "noid.json";
  run("tapeloom_save_story", Json{{"path", path}, {"story", nullptr}});
  run("tapeloom_load_story", Json{{"path", path}});
  const Json rows = recents_rows(scratch);
  ASSERT_EQ(rows.size(), 1u);
  const std::string id = rows[0]["id"].get<std::string>();
  // rfind with position 0 tests whether id starts with "story-", and substr(6) is what follows.
  ASSERT_EQ(id.rfind("story-", 0), 0u);
  EXPECT_TRUE(all_digits(id.substr(6))) << id;
  EXPECT_EQ(read_file(path), "null") << "the made-up id stays out of the story";
}

// Each record replaces any row with the same id or the same path. The second save shares id "same"
// with a.json's row and replaces it. The third shares b.json's path and replaces that row in turn,
// so only "other" with title C remains.
TEST_F(RecentsTest, TheLatestStatementWinsPerIdAndPerPath) {
  run("tapeloom_save_story", Json{{"path", scratch / "a.json"}, {"story", Json{{"id", "same"}, {"title", "A"}}}});
  run("tapeloom_save_story", Json{{"path", scratch / "b.json"}, {"story", Json{{"id", "same"}, {"title", "B"}}}});
  run("tapeloom_save_story", Json{{"path", scratch / "b.json"}, {"story", Json{{"id", "other"}, {"title", "C"}}}});
  const Json rows = recents_rows(scratch);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], "other");
  EXPECT_EQ(rows[0]["title"], "C");
}

// A no-break space and a space before the path, and an em space and a line feed after it, are all
// trimmed. The result, the written file and the row all use the bare path.
TEST_F(RecentsTest, PathIsTrimmedOfUnicodeWhiteSpaceEverywhere) {
  const std::string path = scratch / "trim.json";
  const Json result = run("tapeloom_save_story", Json{{"path", "\u00a0 " + path + "\u2003\n"}, {"story", 1}});
  EXPECT_EQ(result, (Json{{"ok", true}, {"path", path}}));
  EXPECT_EQ(read_file(path), "1");
  EXPECT_EQ(recents_rows(scratch)[0]["path"], path);
}

// The pre-inserted "keep" row must survive a save whose id, title and path all contain quotes.
// Each of those is stored exactly as given.
TEST_F(RecentsTest, QuotedTextsReachTheTableUnchangedAndChangeNothingElse) {
  insert_rows({{"keep", "/keep", "Keep", "1"}});
  const std::string id = "x'); DELETE FROM plugin_dev_quorvanel_tapeloom_recents; --";
  const std::string title = "O'Brien's \"tape\" '' ; DROP TABLE x";
  const std::string path = scratch / "it's 'quoted'.json";
  run("tapeloom_save_story", Json{{"path", path}, {"story", Json{{"id", id}, {"title", title}}}});

  Json rows = recents_rows(scratch);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], "keep");
  EXPECT_EQ(rows[1]["id"], id);
  EXPECT_EQ(rows[1]["title"], title);
  EXPECT_EQ(rows[1]["path"], path);
  // The statement carried the quotes doubled.
  const std::string& record = host->session().statements.back();
  // Every single quote in the title appears doubled inside the statement's quoted literal:
  // O'Brien's becomes O''Brien''s, and '' becomes ''''.
  EXPECT_NE(record.find("'O''Brien''s \"tape\" '''' ; DROP TABLE x'"), std::string::npos) << record;

  // An id that tries to widen the WHERE clause deletes nothing.
  EXPECT_EQ(run("tapeloom_remove_recent", Json{{"id", "' OR '1'='1"}}), (Json{{"ok", true}}));
  EXPECT_EQ(recents_rows(scratch).size(), 2u);
  run("tapeloom_remove_recent", Json{{"id", id}});
  rows = recents_rows(scratch);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], "keep");
}

// The id must be non-empty text. Empty text and a number are both reported as a missing field, and
// null arguments fail with kind 9. An unknown id succeeds. " " is not trimmed and removes exactly
// the row whose id is one space.
TEST_F(RecentsTest, RemoveTakesTheIdAsGiven) {
  insert_rows({{" ", "/space", "Space", "1"}, {"a", "/a", "A", "2"}});
  EXPECT_EQ(fail("tapeloom_remove_recent", Json{{"id", ""}}).message, "missing required field: id");
  EXPECT_EQ(fail("tapeloom_remove_recent", Json{{"id", 1}}).message, "missing required field: id");
  EXPECT_EQ(fail("tapeloom_remove_recent", Json()).kind, 9u);
  EXPECT_EQ(run("tapeloom_remove_recent", Json{{"id", "nobody"}}), (Json{{"ok", true}}));
  run("tapeloom_remove_recent", Json{{"id", " "}});
  const Json rows = recents_rows(scratch);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], "a");
}

// There are 61 rows: id0 to id59 with opened_at 1700000000 + i, plus "zero" with "0". The list
// keeps the top 50 ordered by opened_at descending as text. The first entry is 1700000059 and the
// 50th is 1700000059 − 49 = 1700000010. "0" sorts below every ten-digit text starting with '1', so
// it is left out.
TEST_F(RecentsTest, ListShowsTheLatestFiftyInTextOrder) {
  std::vector<std::array<std::string, 4>> rows;
  for (int i = 0; i < 60; ++i) {
    rows.push_back({"id" + std::to_string(i), "/p" + std::to_string(i), "t", std::to_string(1700000000 + i)});
  }
  rows.push_back({"zero", "/zero", "t", "0"});
  insert_rows(rows);
  const Json listed = run("tapeloom_list_recents", Json::object());
  ASSERT_EQ(listed.size(), 50u);
  EXPECT_EQ(listed[0]["opened_at"], "1700000059");
  EXPECT_EQ(listed[49]["opened_at"], "1700000010");

  // With few rows, "0" sorts last.
  run("tapeloom_remove_recent", Json{{"id", "id59"}});
  for (int i = 0; i < 59; ++i) run("tapeloom_remove_recent", Json{{"id", "id" + std::to_string(i)}});
  insert_rows({{"late", "/late", "t", "1700000100"}});
  const Json few = run("tapeloom_list_recents", Json::object());
  ASSERT_EQ(few.size(), 2u);
  EXPECT_EQ(few[0]["id"], "late");
  EXPECT_EQ(few[1]["id"], "zero");
}

// Values come back in the type SQLite stored, not converted to text. The blob X'41' lists as the
// byte array [65], and the real 2.5 in the title column lists as the text "2.5". The compact
// writer puts keys in sorted order.
TEST_F(RecentsTest, ListPassesTheHostsValueTypesThrough) {
  // Columns are declared TEXT, but SQLite keeps what it is given in other types.
  auto database = tapeloom_host::SqliteDatabase::open(scratch / "host.sqlite");
  ASSERT_TRUE(database.has_value());
  ASSERT_TRUE((*database)->execute("INSERT INTO plugin_dev_quorvanel_tapeloom_recents VALUES "
                                   "(X'41', '/x', 2.5, '-3')").has_value());
  const Json listed = run("tapeloom_list_recents", Json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(jtf::write_compact(listed[0]), R"({"id":[65],"opened_at":"-3","path":"/x","title":"2.5"})");
}

// With query and execute both made to fail, each command returns the host's injected error
// unchanged. The save writes its file before the failing statement and leaves it there. The load
// of that file then fails at the statement that records it.
TEST(RecentsFailures, HostDatabaseErrorsComeBackUnchanged) {
  ScratchDir scratch;
  auto host = loaded_host(scratch, tapeloom_host::FailurePlan{.query = true, .execute = true});
  ASSERT_TRUE(host);
  const std::string path = scratch / "kept.json";
  const auto expect_host_error = [&](std::string_view command, const Json& args, std::string_view operation) {
    const qvabi::PluginError error = run_error(*host, command, args);
    EXPECT_EQ(error.kind, tapeloom_host::kInjectedErrorKind) << command;
    EXPECT_EQ(error.message, "injected " + std::string(operation) + " failure") << command;
  };
  expect_host_error("tapeloom_list_recents", Json::object(), "query");
  expect_host_error("tapeloom_remove_recent", Json{{"id", "a"}}, "execute");
  expect_host_error("tapeloom_save_story", Json{{"path", path}, {"story", Json{{"title", "t"}}}}, "execute");
  // Pretty output uses two-space indentation and ends without a line feed.
  EXPECT_EQ(read_file(path), "{\n  \"title\": \"t\"\n}") << "the written story stays";
  expect_host_error("tapeloom_load_story", Json{{"path", path}}, "execute");
}

}  // namespace
}  // namespace tapeloom_test
