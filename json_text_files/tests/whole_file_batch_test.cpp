// Whole files written through a batch: interrupted commits and abandoned
// temporaries.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/files.h"
#include "json_text_files/in_child.h"
#include "json_text_files/scratch_dir.h"
#include "json_text_files/unique_fd.h"

namespace {

namespace fs = std::filesystem;
using jtf::testing::ScratchDir;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> hidden_names_in(const fs::path& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : names_in(folder)) {
    if (name.starts_with('.')) hidden.push_back(name);
  }
  return hidden;
}

// A test run under nohup or a shell that ignores a signal leaves nothing to
// test for it: the writer must leave such a signal alone.
bool at_default_action(int signal_number) {
  struct sigaction current {};
  if (::sigaction(signal_number, nullptr, &current) != 0) return false;
  return (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_IGN;
}

// ---------------------------------------------------------------------------
// A signal while a batch is written or committed.

struct SignalCase {
  const char* label;
  int signal_number;
};

void PrintTo(const SignalCase& signal, std::ostream* out) { *out << signal.label; }

const SignalCase kSignals[] = {
    {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}, {"SIGTERM", SIGTERM}};

// As many files as a bundle of thousands of steps, past the share of
// descriptors a batch keeps open, so that the commit takes a while and most
// temporaries are named before it.
constexpr int kFiles = 3000;

std::string step_name(int k) { return std::to_string(100000 + k) + "-step.md"; }
// The old files are empty, so that the commit needs no sync before its
// renames (nothing old could be lost) and the test waits for no disk.
std::string old_text(int) { return {}; }
std::string new_text(int k) { return "new text of step " + std::to_string(k) + ", somewhat longer\n"; }

class InterruptedBatch : public testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    if (!at_default_action(GetParam().signal_number)) GTEST_SKIP() << "the signal is ignored here";
    for (int k = 0; k < kFiles; ++k) dir_.write(step_name(k), old_text(k));
  }

  // In a child: adds every file over its old one with new bytes, then calls
  // `then` with the batch; the child ends of a signal or with 0. With few
  // descriptors, nearly all temporaries are named before the commit.
  pid_t start_child(const std::function<void(jtf::WholeFileBatch&)>& then, bool few_descriptors = false) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    // A signal that dumps core (SIGQUIT) leaves no core file in the test's folder.
    const struct rlimit no_core {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const struct rlimit few {64, 64};
    if (few_descriptors) ::setrlimit(RLIMIT_NOFILE, &few);
    ::alarm(300);
    const int folder = ::open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    jtf::WholeFileBatch batch;
    for (int k = 0; k < kFiles; ++k) {
      if (!batch.add(folder, step_name(k), {new_text(k)})) ::_exit(3);
    }
    then(batch);
    ::_exit(0);
  }

  // How many files hold their new text; each of the others must hold its old one.
  int new_files() {
    int count = 0;
    for (int k = 0; k < kFiles; ++k) {
      const std::string text = jtf::testing::read_file(dir_.path() / step_name(k));
      if (text == new_text(k)) {
        ++count;
      } else {
        EXPECT_EQ(text, old_text(k)) << step_name(k);
      }
    }
    return count;
  }

  ScratchDir dir_;
};

int status_of(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The signal comes from outside once the first file has its new name: the
// commit must finish first, so every file is new and nothing hidden is left.
TEST_P(InterruptedBatch, ASignalDuringTheCommitWaitsUntilEveryFileIsNew) {
  const jtf::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
  ASSERT_GE(watch.get(), 0);
  ASSERT_GE(::inotify_add_watch(watch.get(), dir_.path().c_str(), IN_MOVED_TO), 0);
  const pid_t child = start_child([](jtf::WholeFileBatch& batch) {
    if (!batch.commit()) ::_exit(4);
    // Not reached when the signal came during the commit, as it should.
    for (;;) ::pause();
  });
  ASSERT_GT(child, 0);
  pollfd renamed{watch.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&renamed, 1, 300 * 1000), 1) << "no file was renamed";
  ::kill(child, GetParam().signal_number);
  EXPECT_EQ(status_of(child), 128 + GetParam().signal_number);
  EXPECT_EQ(new_files(), kFiles);
  EXPECT_EQ(hidden_names_in(dir_.path()), std::vector<std::string>{});
}

// The signal comes before the commit, with most temporaries already named
// (few descriptors): they go, and every old file stays.
TEST_P(InterruptedBatch, ASignalBeforeTheCommitLeavesTheOldFilesAndNoTemporary) {
  const pid_t child = start_child(
      [this](jtf::WholeFileBatch&) {
        if (hidden_names_in(dir_.path()).empty()) ::_exit(5);  // nothing named: nothing tested
        ::raise(GetParam().signal_number);
      },
      true);
  ASSERT_GT(child, 0);
  EXPECT_EQ(status_of(child), 128 + GetParam().signal_number);
  EXPECT_EQ(new_files(), 0);
  EXPECT_EQ(hidden_names_in(dir_.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedBatch, testing::ValuesIn(kSignals),
                         jtf::testing::name_from(&SignalCase::label));

// ---------------------------------------------------------------------------
// Temporaries left by a program killed outright.

// The id of a process that has ended (and been waited for).
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(AbandonedTemporaries, OnlyRegularTemporariesOfEndedProcessesGo) {
  const ScratchDir dir;
  const std::string dead = std::to_string(ended_process());
  const std::string live = std::to_string(::getpid());
  struct Entry {
    std::string name;
    bool removed;
  };
  const std::vector<Entry> files = {
      {".01-s1-edit.md.tmp" + dead + ".0", true},
      {".story.json.tmp" + dead + ".17", true},
      {".a.tmp" + dead + ".3.tmp" + dead + ".4", true},
      {".01-s1-edit.md.tmp" + live + ".1", false},   // a write under way
      {".01-s1-edit.md.old" + dead + ".2", false},   // maybe the only copy of old bytes
      {"01-s1-edit.md.tmp" + dead + ".3", false},    // not hidden: not ours
      {".tmp" + dead + ".4", false},                 // no name before the tag
      {".x.tmp0" + dead + ".5", false},              // not a number we write
      {".x.tmp" + dead + ".", false},
      {".x.tmp" + dead + ".6.md", false},
      {".x.tmp.6", false},
  };
  for (const Entry& file : files) dir.write(file.name, "bytes");
  dir.folder(".folder.tmp" + dead + ".7");
  dir.link(".link.tmp" + dead + ".8", ".01-s1-edit.md.old" + dead + ".2");

  const jtf::UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const auto removed = jtf::remove_abandoned_temporaries(folder.get());
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, 3u);

  std::vector<std::string> kept = {".folder.tmp" + dead + ".7", ".link.tmp" + dead + ".8"};
  for (const Entry& file : files) {
    if (!file.removed) kept.push_back(file.name);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(dir.path()), kept);
}

TEST(AbandonedTemporaries, AFolderThatCannotBeReadIsAnError) {
  const ScratchDir dir;
  const jtf::UniqueFd file(::open(dir.write("plain.txt").c_str(), O_RDONLY | O_CLOEXEC));
  const auto removed = jtf::remove_abandoned_temporaries(file.get());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "Not a directory (os error 20)");
}

}  // namespace
