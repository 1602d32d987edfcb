// The host unloads the plug-in as soon as its command has returned, so
// nothing the plug-in started may still run then: its code would be pulled
// away under it (SIGSEGV, now and then). A save over an existing bundle
// replaces the step files, and letting a large replaced file go is the slow
// part of that save, the one most tempting to leave for later.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "json_text_files/in_child.h"
#include "json_text_files/json.h"
#include "json_text_files/unique_fd.h"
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
//
// The thread must keep the plug-in's handler, not the default action put back
// once the save has ended, or the test shows nothing. So the save is made to
// wait, its handler installed, until the thread has kept it. A file with a
// second name is rewritten where it stands, under its lock. The first two
// step files are one file under two names: the save commits the first before
// it rewrites the second, and from then until its end holds the terminating
// signals, with its handler. The third has a second name too, whose lock the
// test holds until the handler is kept.
struct KeptCase {
  const char* name;
  bool by_system;  // system(3) keeps it, else the thread's own sigaction calls
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptHandler : public ::testing::TestWithParam<KeptCase> {};

Json three_steps(const std::string& version) {
  Json steps = Json::array();
  for (const char* step : {" first", " second", " third"}) steps.push_back(Json{{"content", version + step}});
  return Json{{"id", "kept"}, {"steps", std::move(steps)}};
}

bool is_a_handler(const struct sigaction& disposition) {
  return disposition.sa_handler != SIG_DFL && disposition.sa_handler != SIG_IGN;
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
    if (!(*host)->run_command("tapeloom_save_story", Json{{"path", bundle}, {"story", three_steps("old")}})) {
      return "first save failed";
    }
    const std::filesystem::path steps = std::filesystem::path(bundle) / "steps";
    const std::string second_name = scratch / "second-name.md";
    std::error_code error;
    std::filesystem::remove(steps / "02-s02-note.md", error);
    if (!error) std::filesystem::create_hard_link(steps / "01-s01-note.md", steps / "02-s02-note.md", error);
    if (!error) std::filesystem::create_hard_link(steps / "03-s03-note.md", second_name, error);
    if (error) return "link the step files: " + error.message();
    jtf::UniqueFd lock(::open(second_name.c_str(), O_RDONLY | O_CLOEXEC));
    if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX) != 0) return "lock " + second_name;
    // "kept": the thread tells that it keeps the handler ('k') or gave up
    // ('x'); "unloaded": the test tells it that the plug-in is gone. The
    // command system(3) runs writes and reads them by their descriptors.
    int kept[2];
    int unloaded[2];
    if (::pipe(kept) != 0 || ::pipe(unloaded) != 0) return "pipes";
    std::atomic<bool> saved{false};
    std::string keeper_failed;
    std::thread keeper([&] {
      struct sigaction current {};
      bool seen = false;
      while (!seen && !saved.load()) seen = ::sigaction(SIGINT, nullptr, &current) == 0 && is_a_handler(current);
      if (!seen) {
        keeper_failed = "no handler was seen during the save";
        (void)!::write(kept[1], "x", 1);
        return;
      }
      if (c.by_system) {
        // Keeps SIGINT's disposition from before the command until the
        // command ends, after the unload.
        const std::string command = "echo k >/dev/fd/" + std::to_string(kept[1]) + " && read line </dev/fd/" +
                                    std::to_string(unloaded[0]);
        if (std::system(command.c_str()) != 0) {
          keeper_failed = "the command failed";
          (void)!::write(kept[1], "x", 1);  // it may have written nothing
        }
        // What system(3) put back is what it kept.
        if (::sigaction(SIGINT, nullptr, &current) != 0 || !is_a_handler(current)) {
          keeper_failed = "system(3) kept no handler";
        }
        return;
      }
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigaction(SIGINT, &ignore, &current);
      if (!is_a_handler(current)) keeper_failed = "the thread kept no handler";
      (void)!::write(kept[1], "k", 1);
      char line = 0;
      (void)!::read(unloaded[0], &line, 1);
      ::sigaction(SIGINT, &current, nullptr);
    });
    // Gives the third step's lock back once the handler is kept, so that the
    // save can end.
    bool saved_before_kept = false;
    std::thread releaser([&] {
      char byte = 0;
      (void)!::read(kept[0], &byte, 1);
      saved_before_kept = saved.load();
      ::flock(lock.get(), LOCK_UN);
    });
    const bool ok =
        (*host)->run_command("tapeloom_save_story", Json{{"path", bundle}, {"story", three_steps("new")}}).has_value();
    saved.store(true);
    releaser.join();
    host->reset();  // unloads the plug-in
    (void)!::write(unloaded[1], "\n", 1);
    keeper.join();
    if (!ok) return "second save failed";
    if (!keeper_failed.empty()) return keeper_failed;
    if (saved_before_kept) return "the save ended before the handler was kept";
    if (read_file(second_name) != "new third") return "the third step was not rewritten where it stands";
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
