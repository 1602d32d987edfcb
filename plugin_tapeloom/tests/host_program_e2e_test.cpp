// tapeloom-host run as a user runs it: save, list and load through the real
// program and plug-in, and the program's failures.

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "host/sqlite_database.h"
#include "test_support.h"
#include "json_text_files/json.h"

namespace tapeloom_test {
namespace {

// status stays -1 when popen fails or the program does not exit normally; otherwise it holds the
// exit code.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps the text in single quotes. Each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

// `redirections` go to the shell as written, after the arguments.
ProgramRun run_host(const ScratchDir& scratch, const std::vector<std::string>& arguments,
                    std::string_view redirections = {}) {
  std::string command = shell_quote(TAPELOOM_HOST_PROGRAM);
  for (const auto& argument : arguments) {
    command += " ";
    command += shell_quote(argument);
  }
  // Standard error goes to a file so the pipe carries only standard output. The file is read once
  // pclose has waited for the program.
  const std::string err_file = scratch / "stderr.txt";
  command += " 2>";
  command += shell_quote(err_file);
  command += " ";
  command += redirections;
  ProgramRun result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  const int status = ::pclose(pipe);
  // WIFEXITED rules out a signal, which leaves status at -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = read_file(err_file);
  return result;
}

TEST(HostProgram, SavesListsAndLoadsAStory) {
  ScratchDir scratch;
  const std::string db = scratch / "recents.sqlite";
  const std::string bundle = scratch / "demo.replay";
  const std::string save_args = jtf::write_compact(Json{
      {"path", bundle}, {"story", Json{{"id", "e2e"}, {"title", "End to end"}, {"steps", {{{"content", "hi"}}}}}}});

  const ProgramRun saved = run_host(scratch, {"--db", db, TAPELOOM_PLUGIN_PATH, "tapeloom_save_story", save_args});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // The saved result is printed pretty, followed by one newline.
  EXPECT_EQ(saved.out, jtf::write_pretty(Json{{"ok", true}, {"path", bundle}}) + "\n");
  EXPECT_NE(saved.err.find("Tapeloom plugin loaded"), std::string::npos) << "the host logs to standard error";

  const ProgramRun listed = run_host(scratch, {"--db", db, TAPELOOM_PLUGIN_PATH, "tapeloom_list_recents"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const Json rows = parse_or_fail(listed.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], "e2e");
  EXPECT_EQ(rows[0]["title"], "End to end");

  const ProgramRun loaded = run_host(scratch, {"--db", db, TAPELOOM_PLUGIN_PATH, "tapeloom_load_story",
                                        jtf::write_compact(Json{{"path", bundle}})});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(parse_or_fail(loaded.out)["steps"][0]["content"], "hi");
}

TEST(HostProgram, ReportsFailuresOnStandardErrorWithStatusOne) {
  ScratchDir scratch;
  const std::string db = scratch / "recents.sqlite";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Some expected messages are only prefixes, such as those after "invalid JSON arguments: " whose
  // tail comes from the parser or the loader, so each is looked for with find.
  const std::vector<Case> cases = {
      {{"--db", db, TAPELOOM_PLUGIN_PATH, "tapeloom_load_story", "{}"},
       "Error: plug-in error (kind 9): missing required field: path\n"},
      {{"--db", db, TAPELOOM_PLUGIN_PATH, "tapeloom_list_recents", "{"}, "Error: invalid JSON arguments: "},
      {{"--db", db, TAPELOOM_PLUGIN_PATH, "no_such_command"}, "Error: plug-in error (kind 3): unknown command: no_such_command\n"},
      {{"--db", db, scratch / "missing.so", "tapeloom_list_recents"}, "Error: cannot load plug-in: "},
  };
  for (const auto& c : cases) {
    const ProgramRun result = run_host(scratch, c.arguments);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // With only a plug-in path and no command, the program must end with status 2, not 1.
  const ProgramRun usage = run_host(scratch, {TAPELOOM_PLUGIN_PATH});
  EXPECT_EQ(usage.status, 2) << usage.err;
}

// "-" reads the argument object from standard input, for stories longer
// than a command line may be.
TEST(HostProgram, ReadsTheArgumentObjectFromStandardInput) {
  ScratchDir scratch;
  const std::string db = scratch / "recents.sqlite";
  const std::string bundle = scratch / "long.replay";
  // 300 * 1024 = 307200 bytes of text, passed through standard input instead of as an argument.
  const std::string long_text(300 * 1024, 'x');
  const std::string args_file = scratch / "args.json";
  write_file(args_file, jtf::write_compact(Json{{"path", bundle}, {"story", Json{{"steps", {{{"content", long_text}}}}}}}));

  const ProgramRun saved =
      run_host(scratch, {"--db", db, TAPELOOM_PLUGIN_PATH, "tapeloom_save_story", "-"}, "<" + shell_quote(args_file));
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(parse_or_fail(saved.out), (Json{{"ok", true}, {"path", bundle}}));
  // The one step has no id, so it is expected to be written as 01-s01-note.md.
  EXPECT_EQ(read_file(std::filesystem::path(bundle) / "steps" / "01-s01-note.md"), long_text);

  write_file(args_file, "{");
  const ProgramRun broken =
      run_host(scratch, {"--db", db, TAPELOOM_PLUGIN_PATH, "tapeloom_list_recents", "-"}, "<" + shell_quote(args_file));
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("Error: invalid JSON arguments: "), std::string::npos) << broken.err;
}

// The database keeps whatever bytes were stored; the program prints UTF-8.
TEST(HostProgram, PrintsTextThatIsNotUtf8WithReplacementCharacters) {
  ScratchDir scratch;
  const std::string db = scratch / "recents.sqlite";
  // This first run must leave a database with the recents table that the insert below writes to.
  ASSERT_EQ(run_host(scratch, {"--db", db, TAPELOOM_PLUGIN_PATH, "tapeloom_list_recents"}).status, 0);
  {
    auto database = tapeloom_host::SqliteDatabase::open(db);
    ASSERT_TRUE(database.has_value()) << database.error();
    // CAST from a blob stores the bytes as TEXT unchanged, so bytes that are not valid UTF-8 reach
    // the program.
    ASSERT_TRUE((*database)->execute("INSERT INTO plugin_dev_quorvanel_tapeloom_recents VALUES "
                                     "('id', CAST(x'2f746d702f61ff2e6a736f6e' AS TEXT), "
                                     "CAST(x'41c3ff42e282' AS TEXT), '1')"));
  }
  const ProgramRun listed = run_host(scratch, {"--db", db, TAPELOOM_PLUGIN_PATH, "tapeloom_list_recents"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const Json rows = parse_or_fail(listed.out);
  ASSERT_EQ(rows.size(), 1u) << listed.out;
  // Each invalid sequence must be printed as U+FFFD, with the valid bytes around it unchanged.
  EXPECT_EQ(rows[0]["path"], "/tmp/a\uFFFD.json");
  EXPECT_EQ(rows[0]["title"], "A\uFFFD\uFFFDB\uFFFD");
}

// A result that cannot be written is a failure, and so is the help.
TEST(HostProgram, AWriteToStandardOutputThatFailsEndsWithStatusOne) {
  ScratchDir scratch;
  const std::string db = scratch / "recents.sqlite";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--db", db, TAPELOOM_PLUGIN_PATH, "tapeloom_list_recents"},
        std::vector<std::string>{"--help"}}) {
    // Writes to /dev/full fail with ENOSPC (error 28), so printing both the list and the help must
    // fail.
    const ProgramRun run = run_host(scratch, arguments, ">/dev/full");
    EXPECT_EQ(run.status, 1) << arguments.front();
    EXPECT_TRUE(run.err.ends_with("Error: write standard output: No space left on device (os error 28)\n")) << run.err;
  }
}

}  // namespace
}  // namespace tapeloom_test
