// The host unloads the plug-in as soon as its command has returned, so
// nothing the plug-in started may still run then: its code would be pulled
// away under it (SIGSEGV, now and then). A save over an existing bundle
// replaces the step files, and letting a large replaced file go is the slow
// part of that save, the one most tempting to leave for later.

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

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

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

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

// A host thread may keep the disposition it finds while a save runs and put
// it back after the plug-in is unloaded: system(3) does so for SIGINT and
// SIGQUIT, and so does code around a prompt. The signal must then still end
// the host as its default action would, never jump into unmapped code.
struct KeptCase {
  const char* name;
  bool by_system;  // system(3) keeps it, else the thread's own sigaction calls
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptHandler : public ::testing::TestWithParam<KeptCase> {};

Json steps_story(const std::string& version) {
  Json steps = Json::array();
  for (int n = 1; n <= 2000; ++n) steps.push_back(Json{{"content", version + " step " + std::to_string(n)}});
  return Json{{"id", "kept"}, {"steps", std::move(steps)}};
}

TEST_P(KeptHandler, PutBackAfterTheUnloadStillEndsTheHostOfTheSignal) {
  const KeptCase& c = GetParam();
  struct sigaction at_start {};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &at_start), 0);
  if (at_start.sa_handler != SIG_DFL) GTEST_SKIP() << "SIGINT is not at its default action here";
  ScratchDir scratch;
  const std::string outcome = jtf::testing::text_from_child([&]() -> std::string {
    auto host = tapeloom_host::Host::open({scratch / "host.sqlite", false, {}});
    if (!host) return "open the host: " + host.error();
    if (auto loaded = (*host)->load_plugin(TAPELOOM_PLUGIN_PATH); !loaded) return "load: " + loaded.error().message;
    const std::string bundle = scratch / "kept.replay";
    if (!(*host)->run_command("tapeloom_save_story", Json{{"path", bundle}, {"story", steps_story("old")}})) {
      return "first save failed";
    }
    std::atomic<bool> saved{false};
    std::atomic<bool> unloaded{false};
    bool seen = false;
    std::thread keeper([&] {
      struct sigaction current {};
      while (!saved.load()) {
        ::sigaction(SIGINT, nullptr, &current);
        if (current.sa_handler != SIG_DFL) {
          seen = true;
          break;
        }
      }
      if (!seen) return;
      if (c.by_system) {
        // Keeps SIGINT's disposition until the command ends, long after the unload.
        if (std::system("sleep 1") != 0) seen = false;
        return;
      }
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      struct sigaction kept {};
      ::sigaction(SIGINT, &ignore, &kept);
      while (!unloaded.load()) std::this_thread::yield();
      ::sigaction(SIGINT, &kept, nullptr);
    });
    const bool ok = (*host)->run_command("tapeloom_save_story", Json{{"path", bundle}, {"story", steps_story("new")}})
                        .has_value();
    saved.store(true);
    host->reset();  // unloads the plug-in
    unloaded.store(true);
    keeper.join();
    if (!ok) return "second save failed";
    if (!seen) return "no handler was seen during the save";
    ::raise(SIGINT);
    return "SIGINT did not end the host";
  });
  EXPECT_EQ(outcome, "<ended by signal " + std::to_string(SIGINT) + ">");
}

INSTANTIATE_TEST_SUITE_P(Threads, KeptHandler,
                         ::testing::Values(KeptCase{"BySigaction", false}, KeptCase{"BySystem", true}),
                         [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tapeloom_test
