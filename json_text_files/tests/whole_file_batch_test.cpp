// Whole files written through a batch: interrupted commits, abandoned
// temporaries, extended attributes and filesystems that refuse a mode.

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/files.h"
#include "json_text_files/in_child.h"
#include "json_text_files/scratch_dir.h"
#include "json_text_files/signalled_child.h"
#include "json_text_files/unique_fd.h"

namespace {

namespace fs = std::filesystem;
using jtf::testing::hidden_names_in;
using jtf::testing::names_in;
using jtf::testing::ScratchDir;
using jtf::testing::SecondThread;

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// ---------------------------------------------------------------------------
// A signal while a batch is written or committed.

// Each signal in a child with one thread, which blocks it while it must wait,
// and in a child with a second thread that blocks nothing, which the kernel
// then hands it to: only a hold for the whole process makes that one wait.
struct SignalCase {
  std::string label;
  int signal_number;
  SecondThread second_thread;
};

void PrintTo(const SignalCase& signal, std::ostream* out) { *out << signal.label; }

std::vector<SignalCase> signal_cases() {
  const std::pair<int, std::string> signals[] = {
      {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}, {SIGTERM, "SIGTERM"}};
  const std::pair<SecondThread, std::string> threads[] = {
      {SecondThread::none, "one thread"}, {SecondThread::idle, "two threads"}};
  std::vector<SignalCase> cases;
  for (const auto& [signal_number, signal_label] : signals) {
    for (const auto& [second_thread, thread_label] : threads) {
      cases.push_back(SignalCase{signal_label + " " + thread_label, signal_number, second_thread});
    }
  }
  return cases;
}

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
    if (!jtf::testing::at_default_action(GetParam().signal_number)) {
      GTEST_SKIP() << "the signal is not at its default action here";
    }
    for (int k = 0; k < kFiles; ++k) dir_.write(step_name(k), old_text(k));
  }

  // In a child with the case's threads: adds every file over its old one with
  // new bytes, then calls `then` with the batch; the child ends of a signal or
  // with 0. With few descriptors, nearly all temporaries are named before the
  // commit.
  pid_t start_child(const std::function<void(jtf::WholeFileBatch&)>& then, bool few_descriptors = false) {
    return jtf::testing::start_child(GetParam().second_thread, [&] {
      const struct rlimit few {64, 64};
      if (few_descriptors) ::setrlimit(RLIMIT_NOFILE, &few);
      const int folder = ::open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      jtf::WholeFileBatch batch;
      for (int k = 0; k < kFiles; ++k) {
        if (!batch.add(folder, step_name(k), {new_text(k)})) ::_exit(3);
      }
      then(batch);
    });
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

// The signal comes from outside once the first file has its new name: the
// commit must finish first, so every file is new and nothing hidden is left.
TEST_P(InterruptedBatch, ASignalDuringTheCommitWaitsUntilEveryFileIsNew) {
  jtf::testing::FolderEvents renames(dir_.path(), IN_MOVED_TO);
  ASSERT_TRUE(renames.watching());
  const pid_t child = start_child([](jtf::WholeFileBatch& batch) {
    if (!batch.commit()) ::_exit(4);
    // Not reached when the signal came during the commit, as it should.
    for (;;) ::pause();
  });
  ASSERT_GT(child, 0);
  ASSERT_TRUE(renames.wait_for()) << "no file was renamed";
  ::kill(child, GetParam().signal_number);
  EXPECT_EQ(jtf::testing::status_at_end(child), 128 + GetParam().signal_number);
  EXPECT_EQ(new_files(), kFiles);
  EXPECT_EQ(hidden_names_in(dir_.path()), std::vector<std::string>{});
}

// The signal comes before the commit, with most temporaries already named
// (few descriptors): they go, and every old file stays, also when the thread
// that takes the signal is not the one that named them.
TEST_P(InterruptedBatch, ASignalBeforeTheCommitLeavesTheOldFilesAndNoTemporary) {
  const pid_t child = start_child(
      [this](jtf::WholeFileBatch&) {
        if (hidden_names_in(dir_.path()).empty()) ::_exit(5);  // nothing named: nothing tested
        if (GetParam().second_thread == SecondThread::none) {
          ::raise(GetParam().signal_number);
          return;
        }
        if (!jtf::testing::signal_the_idle_thread(GetParam().signal_number)) ::_exit(6);
        // The other thread's handler ends the child.
        for (;;) ::pause();
      },
      true);
  ASSERT_GT(child, 0);
  EXPECT_EQ(jtf::testing::status_at_end(child), 128 + GetParam().signal_number);
  EXPECT_EQ(new_files(), 0);
  EXPECT_EQ(hidden_names_in(dir_.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedBatch, testing::ValuesIn(signal_cases()),
                         jtf::testing::name_from(&SignalCase::label));

// ---------------------------------------------------------------------------
// The first process of a PID namespace (a container's program run without an
// init, which `docker stop` sends SIGTERM): the kernel never ends it of a
// signal left at its default action, and the batch must not make such a
// signal do anything there either.

using jtf::testing::kNoPidNamespace;

// The text `body` returns in the first process of a new PID namespace, or
// kNoPidNamespace where none can be made.
std::string text_from_first_process(const std::function<std::string()>& body) {
  return jtf::testing::text_from_child([&]() -> std::string {
    if (std::string failed = jtf::testing::enter_new_pid_namespace(); !failed.empty()) return failed;
    return jtf::testing::text_from_child([&]() -> std::string {
      // Its alarm does nothing there either: it ends with the process above.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getpid() != 1) return "not the namespace's first process";
      return body();
    });
  });
}

// Each signal, sent while most temporaries are named (few descriptors):
// nothing is removed and the commit makes every file new.
TEST(FirstProcessOfItsNamespace, ASignalAtItsDefaultActionLeavesTheBatchWhole) {
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    if (!jtf::testing::at_default_action(signal_number)) GTEST_SKIP() << "a signal is not at its default action here";
  }
  constexpr int kNamedFiles = 200;
  ScratchDir dir;
  for (int k = 0; k < kNamedFiles; ++k) dir.write(step_name(k), old_text(k));
  const std::string outcome = text_from_first_process([&]() -> std::string {
    const struct rlimit few {64, 64};
    ::setrlimit(RLIMIT_NOFILE, &few);
    const jtf::UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    jtf::WholeFileBatch batch;
    for (int k = 0; k < kNamedFiles; ++k) {
      if (!batch.add(folder.get(), step_name(k), {new_text(k)})) return "an add failed";
    }
    if (hidden_names_in(dir.path()).empty()) return "nothing named";
    for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) ::raise(signal_number);
    const auto committed = batch.commit();
    return committed ? "committed" : "the commit failed: " + committed.error();
  });
  if (outcome == kNoPidNamespace) GTEST_SKIP() << "no PID namespace can be made here";
  EXPECT_EQ(outcome, "committed");
  int new_files = 0;
  for (int k = 0; k < kNamedFiles; ++k) new_files += jtf::testing::read_file(dir.path() / step_name(k)) == new_text(k);
  EXPECT_EQ(new_files, kNamedFiles);
  EXPECT_EQ(hidden_names_in(dir.path()), std::vector<std::string>{});
}

// A batch that committed part of itself early holds the signals until its own
// commit; a signal that comes meanwhile waits in the process, and there the
// kernel will drop it: the wait for another program's lock goes on.
TEST(FirstProcessOfItsNamespace, ASignalItWillDropLeavesTheLockWaitWaiting) {
  if (!jtf::testing::at_default_action(SIGTERM)) GTEST_SKIP() << "SIGTERM is not at its default action here";
  ScratchDir dir;
  // Files with a second name are rewritten where they stand, after their lock.
  for (const char* name : {"first", "locked"}) {
    dir.write(name, "old");
    fs::create_hard_link(dir.path() / name, dir.path() / (std::string(name) + ".link"));
  }
  jtf::UniqueFd lock(::open((dir.path() / "locked").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  jtf::UniqueFd ready_read(ready[0]);
  jtf::UniqueFd ready_write(ready[1]);
  // Lets go of the lock once the child is about to wait for it (unlocked, not
  // closed: the children hold the descriptor too).
  std::thread releaser([&] {
    char byte = 0;
    if (::read(ready_read.get(), &byte, 1) == 1) ::usleep(300'000);
    ::flock(lock.get(), LOCK_UN);
  });
  const std::string outcome = text_from_first_process([&]() -> std::string {
    const jtf::UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    jtf::WholeFileBatch batch;
    // The same file twice: the first rewrite is committed before the second,
    // and the signals are held from then on.
    for (int round = 0; round < 2; ++round) {
      if (!batch.add(folder.get(), "first", {"new"})) return "the first file could not be added";
    }
    ::raise(SIGTERM);
    if (::write(ready_write.get(), "x", 1) != 1) return "no word to the lock's holder";
    if (auto added = batch.add(folder.get(), "locked", {"new"}); !added) return "the locked file: " + added.error();
    const auto committed = batch.commit();
    return committed ? "committed" : "the commit failed: " + committed.error();
  });
  ready_write.close();
  releaser.join();
  if (outcome == kNoPidNamespace) GTEST_SKIP() << "no PID namespace can be made here";
  EXPECT_EQ(outcome, "committed");
  EXPECT_EQ(jtf::testing::read_file(dir.path() / "first.link"), "new");
  EXPECT_EQ(jtf::testing::read_file(dir.path() / "locked.link"), "new");
  EXPECT_EQ(hidden_names_in(dir.path()), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Temporaries left by a program killed outright.

// The id of a process that has ended (and been waited for).
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Sets a file's modification time `seconds` into the past.
void age(const fs::path& path, int seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(AbandonedTemporaries, OnlyOldRegularTemporariesOfEndedProcessesGo) {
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
  for (const Entry& file : files) {
    dir.write(file.name, "bytes");
    age(dir.path() / file.name, 2 * 60 * 60);
  }
  // Written a minute ago by a process this one cannot see (another PID
  // namespace, another machine): maybe a save under way.
  const std::string fresh = ".02-s2-edit.md.tmp" + dead + ".9";
  dir.write(fresh, "bytes");
  age(dir.path() / fresh, 60);
  dir.folder(".folder.tmp" + dead + ".7");
  dir.link(".link.tmp" + dead + ".8", ".01-s1-edit.md.old" + dead + ".2");

  const jtf::UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const auto removed = jtf::remove_abandoned_temporaries(folder.get());
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, 3u);

  std::vector<std::string> kept = {".folder.tmp" + dead + ".7", ".link.tmp" + dead + ".8", fresh};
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

// ---------------------------------------------------------------------------
// Extended attributes, and filesystems that refuse a mode, an owner or an
// attribute.

constexpr std::uint16_t kUserObj = 0x01;
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroupObj = 0x04;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kOther = 0x20;
constexpr std::uint32_t kNoId = 0xffffffffu;

struct AclEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id = kNoId;
};

// The value of a system.posix_acl_* attribute as the kernel takes it: version
// 2, then each entry's tag, permissions and id, little-endian, in tag order.
std::string acl_value(std::initializer_list<AclEntry> entries) {
  std::string bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int k = 0; k < size; ++k) bytes += static_cast<char>((value >> (8 * k)) & 0xff);
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

// A 0600 file shared with one more user, read and write.
const std::string kSharedWithOneUser = acl_value(
    {{kUserObj, 6}, {kUser, 6, 4242}, {kGroupObj, 0}, {kMask, 6}, {kOther, 0}});

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// The attribute's value, or "<none>".
std::string attribute(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (got < 0) return "<none>";
  value.resize(static_cast<std::size_t>(got));
  return value;
}

bool set_attribute(const fs::path& path, const char* name, const std::string& value) {
  return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// Whether the scratch folder's filesystem keeps ACLs and user attributes.
bool attributes_kept_here(const ScratchDir& dir) {
  const fs::path probe = dir.write("probe");
  const bool kept = set_attribute(probe, "user.probe", "1") && set_attribute(probe, kAccessAcl, kSharedWithOneUser);
  fs::remove(probe);
  return kept;
}

TEST(ReplacedFileAttributes, TheAclAndUserAttributesAreKept) {
  const ScratchDir dir;
  if (!attributes_kept_here(dir)) GTEST_SKIP() << "no ACLs or user attributes on " << dir.path();
  const fs::path path = dir.write("shared.txt", "old");
  fs::permissions(path, fs::perms(0600));
  ASSERT_TRUE(set_attribute(path, kAccessAcl, kSharedWithOneUser));
  ASSERT_TRUE(set_attribute(path, "user.origin", "kept"));
  ASSERT_EQ(mode_of(path), 0660u);  // the group bits are the ACL's mask

  ASSERT_TRUE(jtf::write_whole_file(path.string(), {"new"}));
  EXPECT_EQ(jtf::testing::read_file(path), "new");
  EXPECT_EQ(attribute(path, kAccessAcl), kSharedWithOneUser);
  EXPECT_EQ(attribute(path, "user.origin"), "kept");
  EXPECT_EQ(mode_of(path), 0660u);
  EXPECT_EQ(hidden_names_in(dir.path()), std::vector<std::string>{});
}

// A folder whose default ACL would give a new file an access ACL the old file
// never had: the replacement has none either.
TEST(ReplacedFileAttributes, NoAclIsAddedThatTheOldFileLacked) {
  const ScratchDir dir;
  if (!attributes_kept_here(dir)) GTEST_SKIP() << "no ACLs or user attributes on " << dir.path();
  const fs::path path = dir.write("private/own.txt", "old");
  fs::permissions(path, fs::perms(0600));
  ASSERT_TRUE(set_attribute(dir.path() / "private", kDefaultAcl,
                            acl_value({{kUserObj, 7}, {kUser, 7, 4242}, {kGroupObj, 7}, {kMask, 7}, {kOther, 0}})));

  ASSERT_TRUE(jtf::write_whole_file(path.string(), {"new"}));
  EXPECT_EQ(jtf::testing::read_file(path), "new");
  EXPECT_EQ(attribute(path, kAccessAcl), "<none>");
  EXPECT_EQ(mode_of(path), 0600u);
}

// Makes the calls numbered `calls` fail with `error` in this process from now
// on, as a filesystem that lacks them would (a FAT filesystem through FUSE
// fails fchmod with ENOSYS). False where the filter cannot be installed.
bool refuse_calls(std::initializer_list<long> calls, int error) {
  const std::uint32_t refusal = SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (const long call : calls) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, refusal));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

struct RefusalCase {
  const char* label;
  std::initializer_list<long> calls;
  int error;
  bool foreign_owner;  // the file belongs to another user, so the owner must be given
  bool attributes;     // the file has a user attribute to copy
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.label; }

const RefusalCase kRefusals[] = {
    {"mode refused, not implemented", {SYS_fchmod, SYS_fchmodat}, ENOSYS, false, false},
    {"mode refused, not supported", {SYS_fchmod, SYS_fchmodat}, EOPNOTSUPP, false, false},
    {"mode refused, not permitted", {SYS_fchmod, SYS_fchmodat}, EPERM, false, false},
    {"owner refused, not implemented", {SYS_fchown, SYS_fchownat}, ENOSYS, true, false},
    {"attribute refused, not supported", {SYS_fsetxattr}, ENOTSUP, false, true},
    {"attribute refused, not permitted", {SYS_fsetxattr}, EPERM, false, true},
};

class RefusedByTheFilesystem : public testing::TestWithParam<RefusalCase> {};

// The file is rewritten where it stands: same inode, new bytes, and its mode,
// owner and attributes as they were.
TEST_P(RefusedByTheFilesystem, TheFileIsRewrittenWhereItStands) {
  const RefusalCase& refusal = GetParam();
  const ScratchDir dir;
  const fs::path path = dir.write("kept.txt", "old bytes");
  fs::permissions(path, fs::perms(0640));
  if (refusal.foreign_owner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
  }
  if (refusal.attributes && !set_attribute(path, "user.origin", "kept")) {
    GTEST_SKIP() << "no user attributes on " << dir.path();
  }
  const ino_t inode = inode_of(path);

  const std::string result = jtf::testing::text_from_child([&] {
    if (!refuse_calls(refusal.calls, refusal.error)) return std::string("<no seccomp filter>");
    auto written = jtf::write_whole_file(path.string(), {"new bytes"});
    return written ? std::string() : written.error();
  }, 300);
  if (result == "<no seccomp filter>") GTEST_SKIP() << "system calls cannot be filtered here";
  ASSERT_EQ(result, "");
  EXPECT_EQ(jtf::testing::read_file(path), "new bytes");
  EXPECT_EQ(inode_of(path), inode);
  EXPECT_EQ(mode_of(path), 0640u);
  if (refusal.foreign_owner) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
  }
  if (refusal.attributes) {
    EXPECT_EQ(attribute(path, "user.origin"), "kept");
  }
  EXPECT_EQ(hidden_names_in(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedByTheFilesystem, testing::ValuesIn(kRefusals),
                         jtf::testing::name_from(&RefusalCase::label));

}  // namespace
