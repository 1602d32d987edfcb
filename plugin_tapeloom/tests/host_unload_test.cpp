// The host unloads the plug-in as soon as its command has returned, so
// nothing the plug-in started may still run then: its code would be pulled
// away under it (SIGSEGV, now and then). A save over an existing bundle
// replaces the step files, and letting a large replaced file go is the slow
// part of that save, the one most tempting to leave for later.

#include <sys/stat.h>

#include <string>

#include "json_text_files/in_child.h"
#include "json_text_files/json.h"
#include "test_support.h"

namespace tapeloom_test {
namespace {

// Large enough that letting the replaced file go takes the system a while.
constexpr std::size_t kLargeStep = 12u << 20;
constexpr int kRounds = 4;

struct Case {
  const char* name;
  // A database that refuses the recents row makes the save return right
  // after its files are in place, so the unload follows the replacement at
  // once.
  bool recents_refused;
};

class HostUnload : public ::testing::TestWithParam<Case> {};

TEST_P(HostUnload, SavingALargeStepOverABundleThenUnloadingLeavesNothingRunning) {
  const Case& c = GetParam();
  ScratchDir scratch;
  const std::string bundle = scratch / "large.replay";
  const std::string step_file = std::filesystem::path(bundle) / "steps" / "01-s01-note.md";
  // Each round loads the plug-in, saves over the bundle the round before
  // wrote (the first round writes it) and unloads the plug-in at once. A
  // child process runs the rounds, so that a crash is reported, not suffered.
  const std::string outcome = jtf::testing::text_from_child([&]() -> std::string {
    for (int round = 0; round < kRounds; ++round) {
      const std::string at = "round " + std::to_string(round) + ": ";
      const Json args{{"path", bundle},
                      {"story", Json{{"id", "large"}, {"steps", {{{"content", std::string(kLargeStep, 'a' + round)}}}}}}};
      tapeloom_host::FailurePlan failures;
      failures.execute = c.recents_refused;
      auto host = tapeloom_host::Host::open({scratch / "host.sqlite", false, failures});
      if (!host) return at + "open the host: " + host.error();
      if (auto loaded = (*host)->load_plugin(TAPELOOM_PLUGIN_PATH); !loaded) {
        return at + "load the plug-in: " + loaded.error().message;
      }
      const auto saved = (*host)->run_command("tapeloom_save_story", args);
      if (saved.has_value() == c.recents_refused) {
        return at + "save: " + (saved ? jtf::write_compact(*saved) : saved.error().message);
      }
      host->reset();  // unloads the plug-in
    }
    return "saved and unloaded";
  });
  EXPECT_EQ(outcome, "saved and unloaded");

  struct stat info {};
  ASSERT_EQ(::stat(step_file.c_str(), &info), 0) << step_file;
  EXPECT_EQ(static_cast<std::size_t>(info.st_size), kLargeStep);
  const std::string text = read_file(step_file);
  EXPECT_EQ(text.find_first_not_of(static_cast<char>('a' + kRounds - 1)), std::string::npos)
      << "the last round's step is on disk";
}

INSTANTIATE_TEST_SUITE_P(Saves, HostUnload,
                         ::testing::Values(Case{"RecordedInTheRecents", false}, Case{"RecentsRowRefused", true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tapeloom_test
