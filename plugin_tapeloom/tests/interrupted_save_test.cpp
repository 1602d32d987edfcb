// A save interrupted by a signal that ends the host (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM) in a host that, like a real application, has another thread that
// blocks none of them: the kernel hands the signal to that thread, and the
// save must still leave the story all old or all new, with nothing hidden
// left beside it, and the host must still end of the signal.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/in_child.h"
#include "json_text_files/signalled_child.h"
#include "json_text_files/unique_fd.h"
#include "test_support.h"

namespace tapeloom_test {
namespace {

namespace fs = std::filesystem;
using jtf::testing::at_default_action;
using jtf::testing::hidden_names_in;

// Enough steps that the commit's renames or rewrites take a while.
constexpr int kSteps = 1000;

Json story(const std::string& version, int step_count = kSteps) {
  Json steps = Json::array();
  for (int n = 1; n <= step_count; ++n) {
    steps.push_back(Json{{"id", "s" + std::to_string(n)}, {"content", version + " text of step " + std::to_string(n)}});
  }
  return Json{{"title", version}, {"id", "interrupted"}, {"steps", std::move(steps)}};
}

enum class Shape { bundle_replaced, bundle_with_second_links, story_file_with_second_link };

struct Case {
  std::string label;
  Shape shape;
  int signal_number;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

std::vector<Case> cases() {
  const std::pair<Shape, std::string> shapes[] = {
      {Shape::bundle_replaced, "BundleReplaced"},
      {Shape::bundle_with_second_links, "BundleWithSecondLinks"},
      {Shape::story_file_with_second_link, "StoryFileWithSecondLink"},
  };
  const std::pair<int, std::string> signals[] = {
      {SIGHUP, "Sighup"}, {SIGINT, "Sigint"}, {SIGQUIT, "Sigquit"}, {SIGTERM, "Sigterm"}};
  std::vector<Case> all;
  for (const auto& [shape, shape_label] : shapes) {
    for (const auto& [signal_number, signal_label] : signals) {
      all.push_back(Case{shape_label + "_" + signal_label, shape, signal_number});
    }
  }
  return all;
}

// Gives every file under `from` a second name under `to`, as `cp -al` does.
void link_tree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.is_directory()) {
      link_tree(entry.path(), to / entry.path().filename());
    } else {
      fs::create_hard_link(entry.path(), to / entry.path().filename());
    }
  }
}

// Which story a bundle holds: "old" or "new" when every file holds the same
// one, else what differs.
std::string bundle_version(const fs::path& bundle) {
  const std::string version = parse_or_fail(read_file(bundle / "story.json"))["title"].get<std::string>();
  for (const auto& entry : fs::directory_iterator(bundle / "steps")) {
    const std::string text = read_file(entry.path());
    if (!text.starts_with(version + " ")) return entry.path().filename().string() + " is not " + version;
  }
  return version;
}

// Saves the story over (or at) `target` with the plug-in loaded from where the tests find it.
void save(const ScratchDir& scratch, const fs::path& target, const Json& story) {
  auto host = loaded_host(scratch);
  ASSERT_TRUE(host);
  run_ok(*host, "tapeloom_save_story", Json{{"path", target}, {"story", story}});
}

class InterruptedSave : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!at_default_action(GetParam().signal_number)) GTEST_SKIP() << "the signal is not at its default action here";
    const bool bundle = GetParam().shape != Shape::story_file_with_second_link;
    target_ = bundle ? scratch_ / "story.replay" : scratch_ / "story.json";
    watched_ = bundle ? target_ / "steps" : fs::path(scratch_.path());
    save(scratch_, target_, story("old"));
    if (GetParam().shape == Shape::bundle_with_second_links) link_tree(target_, scratch_ / "snapshot.replay");
    if (GetParam().shape == Shape::story_file_with_second_link) fs::create_hard_link(target_, scratch_ / "backup.json");
  }

  // Forks the host that saves the new story; it has a second thread that
  // blocks nothing, and waits to be ended once the save is done.
  pid_t start_host() {
    const Json args{{"path", target_}, {"story", story("new")}};
    return jtf::testing::start_child(jtf::testing::SecondThread::idle, [&] {
      auto host = loaded_host(scratch_);
      if (!host || !host->run_command("tapeloom_save_story", args)) ::_exit(4);
      for (;;) ::pause();
    });
  }

  // Which story the files hold: "old" or "new" when every file holds the same
  // one, else what differs.
  std::string version_held() {
    if (GetParam().shape == Shape::story_file_with_second_link) {
      const std::string title = parse_or_fail(read_file(target_))["title"].get<std::string>();
      return read_file(scratch_ / "backup.json") == read_file(target_) ? title : "the two names differ";
    }
    return bundle_version(target_);
  }

  ScratchDir scratch_;
  fs::path target_;
  fs::path watched_;
};

TEST_P(InterruptedSave, ASignalDuringTheCommitWaitsUntilTheStoryIsWholeAndThenEndsTheHost) {
  const Case& c = GetParam();
  // The commit's first step: a new file renamed over an old one, or the copy
  // of a file's old bytes given its hidden name just before the file is
  // rewritten where it stands.
  const bool renamed = c.shape == Shape::bundle_replaced;
  jtf::testing::FolderEvents events(watched_, renamed ? IN_MOVED_TO : IN_CREATE);
  ASSERT_TRUE(events.watching());
  const pid_t child = start_host();
  ASSERT_GT(child, 0);
  const auto commit_step = [renamed](std::uint32_t, std::string_view name) {
    return renamed || (name.starts_with('.') && name.find(".old") != std::string_view::npos);
  };
  ASSERT_TRUE(events.wait_for(commit_step)) << "the save never reached its commit";
  ::kill(child, c.signal_number);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number)
      << "status " << jtf::testing::shell_status(status);

  EXPECT_EQ(version_held(), "new");
  EXPECT_EQ(hidden_names_in(watched_), std::vector<std::string>{});
  EXPECT_EQ(hidden_names_in(scratch_.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSave, ::testing::ValuesIn(cases()),
                         jtf::testing::name_from(&Case::label));

// The host's own dispositions are its own again once a call has returned:
// nothing of the plug-in's stays installed between calls.
TEST(SignalDispositions, AreTheHostsAgainAfterASave) {
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    if (!at_default_action(signal_number)) GTEST_SKIP() << "a signal is not at its default action here";
  }
  ScratchDir scratch;
  auto host = loaded_host(scratch);
  ASSERT_TRUE(host);
  // A bundle, saved twice: the second save replaces files and names temporaries.
  for (int round = 0; round < 2; ++round) {
    run_ok(*host, "tapeloom_save_story", Json{{"path", scratch / "story.replay"}, {"story", story("v", 3)}});
    run_ok(*host, "tapeloom_save_story", Json{{"path", scratch / "story.replay"}, {"story", story("w", 3)}});
  }
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    EXPECT_TRUE(at_default_action(signal_number)) << "signal " << signal_number;
  }
}

// ---------------------------------------------------------------------------
// A host that does what applications do beside a save: forks workers, shares
// its files with other programs, loads a second copy of the plug-in.

// A worker that a host thread forks (without exec) while a save runs inherits
// the plug-in's handler, but neither the names the save listed nor its hold:
// a signal ends it at once, as its default action would, and removes none of
// its parent's files, whose save still succeeds.
struct WorkerCase {
  std::string label;
  // Forked at the commit's first rename (inside its hold), else once a
  // temporary has its hidden name (listed for removal).
  bool inside_the_commit;
};
void PrintTo(const WorkerCase& c, std::ostream* out) { *out << c.label; }

class ForkedWorker : public ::testing::TestWithParam<WorkerCase> {};

TEST_P(ForkedWorker, EndsOfTheSignalAndLeavesItsParentsSaveAlone) {
  if (!at_default_action(SIGTERM)) GTEST_SKIP() << "SIGTERM is not at its default action here";
  const bool inside = GetParam().inside_the_commit;
  ScratchDir scratch;
  const fs::path target = scratch / "story.replay";
  save(scratch, target, story("old"));
  const std::string outcome = jtf::testing::text_from_child([&]() -> std::string {
    // Few descriptors: the batch names most of its temporaries before the commit.
    const struct rlimit few {64, 64};
    ::setrlimit(RLIMIT_NOFILE, &few);
    jtf::testing::FolderEvents events(target / "steps", inside ? IN_MOVED_TO : IN_CREATE);
    if (!events.watching()) return "the steps folder cannot be watched";
    auto host = loaded_host(scratch);
    if (!host) return "no host";
    std::string worker_end;
    std::thread forker([&] {
      const bool seen = events.wait_for([inside](std::uint32_t, std::string_view name) {
        return inside || (name.starts_with('.') && name.find(".tmp") != std::string_view::npos);
      });
      if (!seen) {
        worker_end = "the save was never seen";
        return;
      }
      const pid_t worker = ::fork();
      if (worker == 0) {
        ::alarm(300);
        for (;;) ::pause();
      }
      ::kill(worker, SIGTERM);
      worker_end = "the worker's status: " + std::to_string(jtf::testing::status_within_minutes(worker));
    });
    auto saved = host->run_command("tapeloom_save_story", Json{{"path", target}, {"story", story("new")}});
    forker.join();
    if (!saved) return "the save failed: " + saved.error().message;
    return worker_end;
  });
  EXPECT_EQ(outcome, "the worker's status: " + std::to_string(128 + SIGTERM));
  EXPECT_EQ(bundle_version(target), "new");
  EXPECT_EQ(hidden_names_in(target / "steps"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Forks, ForkedWorker,
                         ::testing::Values(WorkerCase{"WhileTemporariesAreListed", false},
                                           WorkerCase{"InsideTheCommitsHold", true}),
                         jtf::testing::name_from(&WorkerCase::label));

// A save over a bundle whose step files have second links, in a host with few
// descriptors: the batch commits its rewrites in parts and holds the
// terminating signals from the first part until its own commit, which must
// then not sleep on another program. The last step file in the story's order
// is written last; another program keeps it (a lock, a lease), so that the
// save cannot succeed while it does: a signal must end the save at once,
// leaving the story as a failed save leaves it (the steps before the failure
// new, the old manifest) with nothing hidden.
class HeldSave : public ::testing::Test {
 protected:
  static constexpr int kLinkedSteps = 60;
  // A host's exit codes: the save failed; it succeeded; it failed and the
  // host's own SIGINT handler ran.
  static constexpr int kSaveFailed = 4;
  static constexpr int kSaved = 5;
  static constexpr int kFailedAndInterrupted = 6;

  void SetUp() override {
    save(scratch_, target_, story("old", kLinkedSteps));
    link_tree(target_, scratch_ / "snapshot.replay");
    const std::vector<std::string> steps = jtf::testing::names_in(target_ / "steps");
    ASSERT_EQ(steps.size(), static_cast<std::size_t>(kLinkedSteps));
    last_step_ = target_ / "steps" / steps.back();
    ASSERT_TRUE(read_file(last_step_).ends_with(" step " + std::to_string(kLinkedSteps))) << last_step_;
    events_.emplace(target_ / "steps", IN_CREATE);
    ASSERT_TRUE(events_->watching());
  }

  // Starts the host that saves the new story; `set_up` runs in it first.
  pid_t start_host(jtf::testing::SecondThread second_thread, const std::function<void()>& set_up = {}) {
    const Json args{{"path", target_}, {"story", story("new", kLinkedSteps)}};
    return jtf::testing::start_child(second_thread, [&] {
      if (set_up) set_up();
      const struct rlimit few {64, 64};
      ::setrlimit(RLIMIT_NOFILE, &few);
      auto host = loaded_host(scratch_);
      if (!host) ::_exit(3);
      if (host->run_command("tapeloom_save_story", args)) ::_exit(kSaved);
      ::_exit(g_interrupted != 0 ? kFailedAndInterrupted : kSaveFailed);
    });
  }

  // Waits until the save has committed a part early (the copy of a step's old
  // bytes given its name), then a while longer for it to reach the last step
  // file; a signal before that waits for the same end.
  void wait_until_the_last_step_is_reached() {
    ASSERT_TRUE(events_->wait_for([](std::uint32_t, std::string_view name) {
      return name.starts_with('.') && name.find(".old") != std::string_view::npos;
    })) << "the save never committed a part";
    ::usleep(300'000);
  }

  void expect_as_a_failed_save_leaves_it() {
    EXPECT_EQ(parse_or_fail(read_file(target_ / "story.json"))["title"].get<std::string>(), "old");
    for (const std::string& step : jtf::testing::names_in(target_ / "steps")) {
      const std::string text = read_file(target_ / "steps" / step);
      EXPECT_TRUE(text.starts_with("old ") || text.starts_with("new ")) << step << ": " << text;
    }
    EXPECT_TRUE(read_file(last_step_).starts_with("old ")) << "the last step file was written";
    EXPECT_EQ(hidden_names_in(target_ / "steps"), std::vector<std::string>{});
    EXPECT_EQ(hidden_names_in(target_), std::vector<std::string>{});
  }

  // Set by the host's own SIGINT handler, in a host that has one.
  static inline volatile std::sig_atomic_t g_interrupted = 0;

  ScratchDir scratch_;
  const fs::path target_ = scratch_ / "story.replay";
  fs::path last_step_;
  std::optional<jtf::testing::FolderEvents> events_;
};

// Another program (a backup, flock(1)) holds the lock of the last step file.
using LockedStepFile = HeldSave;

TEST_F(LockedStepFile, ASignalWhileTheSaveWaitsForTheLockEndsTheHostAtOnce) {
  if (!at_default_action(SIGTERM)) GTEST_SKIP() << "SIGTERM is not at its default action here";
  jtf::UniqueFd lock(::open(last_step_.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
  const pid_t child = start_host(jtf::testing::SecondThread::idle);
  ASSERT_GT(child, 0);
  wait_until_the_last_step_is_reached();
  ::kill(child, SIGTERM);
  const int status = jtf::testing::status_within_minutes(child);
  lock.close();
  EXPECT_EQ(status, 128 + SIGTERM);
  expect_as_a_failed_save_leaves_it();
}

// Another program holds a read lease on the last step file (a file server's
// oplock; fcntl(F_SETLEASE)) and does not let go when the kernel asks it to:
// an open for writing would sleep until the kernel breaks the lease itself
// (lease-break-time, 45 s by default; one such wait for each leased file).
using LeasedStepFile = HeldSave;

TEST_F(LeasedStepFile, ASignalWhileTheSaveWaitsForTheLeaseEndsTheHostAtOnce) {
  if (!at_default_action(SIGTERM)) GTEST_SKIP() << "SIGTERM is not at its default action here";
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  jtf::UniqueFd ready_read(ready[0]);
  jtf::UniqueFd ready_write(ready[1]);
  const pid_t holder = jtf::testing::start_child(jtf::testing::SecondThread::none, [&] {
    // The kernel asks the holder to let go with SIGIO, which it ignores.
    std::signal(SIGIO, SIG_IGN);
    const jtf::UniqueFd leased(::open(last_step_.c_str(), O_RDONLY | O_CLOEXEC));
    const char taken = leased.get() >= 0 && ::fcntl(leased.get(), F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
    if (::write(ready_write.get(), &taken, 1) != 1 || taken != 'y') ::_exit(1);
    for (;;) ::pause();
  });
  ASSERT_GT(holder, 0);
  ready_write.close();
  char taken = 'n';
  const bool leased = ::read(ready_read.get(), &taken, 1) == 1 && taken == 'y';
  if (!leased) {
    jtf::testing::status_at_end(holder);
    GTEST_SKIP() << "no lease can be taken here";
  }
  const pid_t child = start_host(jtf::testing::SecondThread::idle);
  ASSERT_GT(child, 0);
  wait_until_the_last_step_is_reached();
  ::kill(child, SIGTERM);
  const int status = jtf::testing::status_within_minutes(child);
  ::kill(holder, SIGKILL);
  jtf::testing::status_at_end(holder);
  EXPECT_EQ(status, 128 + SIGTERM);
  expect_as_a_failed_save_leaves_it();
}

// A host with a SIGINT handler of its own, whose only thread is saving while
// the test holds the last step file's lock: the plug-in never sees the signal,
// which waits in the process for the hold to end. The save must give the wait
// up, fail as a failed save does, and let the host's handler run.
using HostsOwnHandler = HeldSave;

TEST_F(HostsOwnHandler, ASignalItHandlesMakesTheSaveGiveUpTheLockWait) {
  jtf::UniqueFd lock(::open(last_step_.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
  const pid_t child = start_host(jtf::testing::SecondThread::none, [] {
    struct sigaction own {};
    own.sa_handler = [](int) { g_interrupted = 1; };
    ::sigaction(SIGINT, &own, nullptr);
  });
  ASSERT_GT(child, 0);
  wait_until_the_last_step_is_reached();
  ::kill(child, SIGINT);
  const int status = jtf::testing::status_within_minutes(child);
  lock.close();
  EXPECT_EQ(status, kFailedAndInterrupted);
  expect_as_a_failed_save_leaves_it();
}

// A host that is the first process of its PID namespace (a container's
// program run without an init: `docker stop` sends it SIGTERM) is never ended
// by a signal left at its default action. While the save has temporaries
// listed, the signal must do nothing there either: the save goes on and the
// story ends new and whole.
TEST(FirstProcessOfItsNamespace, ASignalAtItsDefaultActionLetsTheSaveEndNew) {
  if (!at_default_action(SIGTERM)) GTEST_SKIP() << "SIGTERM is not at its default action here";
  ScratchDir scratch;
  const fs::path target = scratch / "story.replay";
  save(scratch, target, story("old"));
  const Json args{{"path", target}, {"story", story("new")}};
  const std::string outcome = jtf::testing::text_from_child([&]() -> std::string {
    if (std::string failed = jtf::testing::enter_new_pid_namespace(); !failed.empty()) return failed;
    jtf::testing::FolderEvents events(target / "steps", IN_CREATE);
    if (!events.watching()) return "the steps folder cannot be watched";
    // The first child after unshare is the namespace's first process.
    const pid_t host = jtf::testing::start_child(jtf::testing::SecondThread::idle, [&] {
      if (::getpid() != 1) ::_exit(3);
      // Few descriptors: the batch names most of its temporaries before the commit.
      const struct rlimit few {64, 64};
      ::setrlimit(RLIMIT_NOFILE, &few);
      auto loaded = loaded_host(scratch);
      if (!loaded) ::_exit(3);
      auto saved = loaded->run_command("tapeloom_save_story", args);
      if (!saved) std::fprintf(stderr, "the save failed: %s\n", saved.error().message.c_str());
      ::_exit(saved ? 0 : 4);
    });
    if (host < 0) return "no fork";
    const bool listed = events.wait_for([](std::uint32_t, std::string_view name) {
      return name.starts_with('.') && name.find(".tmp") != std::string_view::npos;
    });
    ::kill(host, SIGTERM);
    const int status = jtf::testing::status_within_minutes(host);
    if (!listed) return "no temporary was listed";
    return "the host's status: " + std::to_string(status);
  });
  if (outcome == jtf::testing::kNoPidNamespace) GTEST_SKIP() << "no PID namespace can be made here";
  EXPECT_EQ(outcome, "the host's status: 0");
  EXPECT_EQ(bundle_version(target), "new");
  EXPECT_EQ(hidden_names_in(target / "steps"), std::vector<std::string>{});
  EXPECT_EQ(hidden_names_in(target), std::vector<std::string>{});
}

// Two copies of the plug-in loaded side by side (two folders, the same build
// or two versions with different process records, in either order), one
// saving round after round on another thread: a signal at the first rename
// of the other's commit still waits for the whole story.
struct CopiesCase {
  std::string label;
  Builds builds;
  // The copy whose commit is signalled was loaded first, else second.
  bool signalled_copy_first;
};
void PrintTo(const CopiesCase& c, std::ostream* out) { *out << c.label; }

class SecondCopy : public ::testing::TestWithParam<CopiesCase> {};

TEST_P(SecondCopy, ASignalAtOneCopysCommitWaitsForTheWholeStory) {
  if (!at_default_action(SIGTERM)) GTEST_SKIP() << "SIGTERM is not at its default action here";
  const CopiesCase& c = GetParam();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir scratch;
    const auto libraries = two_copies_of_plugin(scratch, c.builds);
    ASSERT_FALSE(libraries[1].empty());
    const fs::path target = scratch / "story.replay";
    save(scratch, target, story("old"));
    jtf::testing::FolderEvents events(target / "steps", IN_MOVED_TO);
    ASSERT_TRUE(events.watching());
    const pid_t child = jtf::testing::start_child(jtf::testing::SecondThread::idle, [&] {
      std::unique_ptr<tapeloom_host::Host> hosts[2];
      for (int n = 0; n < 2; ++n) {
        auto host = tapeloom_host::Host::open({scratch / ("host" + std::to_string(n) + ".sqlite"), false, {}});
        if (!host || !(*host)->load_plugin(libraries[n])) ::_exit(3);
        hosts[n] = std::move(*host);
      }
      const int signalled = c.signalled_copy_first ? 0 : 1;
      std::thread other([&] {
        for (int n = 0;; ++n) {
          const Json other_story{{"id", "other"}, {"steps", {{{"content", "round " + std::to_string(n)}}}}};
          if (!hosts[1 - signalled]->run_command("tapeloom_save_story",
                                                 Json{{"path", scratch / "other.replay"}, {"story", other_story}})) {
            ::_exit(6);
          }
        }
      });
      other.detach();
      if (!hosts[signalled]->run_command("tapeloom_save_story", Json{{"path", target}, {"story", story("new")}})) {
        ::_exit(4);
      }
      for (;;) ::pause();
    });
    ASSERT_GT(child, 0);
    ASSERT_TRUE(events.wait_for()) << "the save never reached its commit";
    ::kill(child, SIGTERM);
    EXPECT_EQ(jtf::testing::status_at_end(child), 128 + SIGTERM);
    EXPECT_EQ(bundle_version(target), "new");
    EXPECT_EQ(hidden_names_in(target / "steps"), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, SecondCopy,
                         ::testing::Values(CopiesCase{"SameBuildSignalledFirst", Builds::kSame, true},
                                           CopiesCase{"SameBuildSignalledSecond", Builds::kSame, false},
                                           CopiesCase{"NextRecordFirstSignalledFirst", Builds::kNextRecordFirst, true},
                                           CopiesCase{"NextRecordFirstSignalledSecond", Builds::kNextRecordFirst, false},
                                           CopiesCase{"NextRecordSecondSignalledFirst", Builds::kNextRecordSecond, true},
                                           CopiesCase{"NextRecordSecondSignalledSecond", Builds::kNextRecordSecond,
                                                      false}),
                         jtf::testing::name_from(&CopiesCase::label));

}  // namespace
}  // namespace tapeloom_test
