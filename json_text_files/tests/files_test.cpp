/*
 * Tests the file layer inside a scratch folder per test. It covers reading whole UTF-8 files and
 * the error texts, replacing files whole through each road, the batch that names its files only at
 * commit, streamed content, and the removal of listed temporaries on SIGTERM. Writes that must
 * fail or must wait run in forked children, under a file size limit, another user or a signal
 * setting, and report back through a pipe or their exit status. Tests that need root, or that root
 * would defeat, skip themselves. After most writes the folder's names are compared, so a temporary
 * file left behind fails the test.
 */
#include "json_text_files/files.h"

#include "files_internal.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/in_child.h"
#include "json_text_files/scratch_dir.h"
#include "json_text_files/signalled_child.h"
#include "json_text_files/unique_fd.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::Test {
 protected:
  // Writes through a bare ofstream without checking it; a failure only shows when the test reads
  // the file back.
  fs::path write(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  jtf::testing::ScratchDir scratch_;
  // Declared after scratch_ and so initialised after it, which gives it the folder that scratch_
  // already made.
  fs::path dir_ = scratch_.path();
};

TEST_F(FilesTest, ReadsTheWholeFile) {
  // A two-byte UTF-8 sequence at the very end of 300000 bytes, so validation has to reach the last
  // bytes of a large file.
  std::string big(300000, 'a');
  big += "\xC3\xA9";
  auto result = jtf::read_utf8_file(write("big.txt", big));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, big);
  auto empty = jtf::read_utf8_file(write("empty.txt", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
}

TEST_F(FilesTest, ReportsSystemErrorsAndInvalidUtf8) {
  auto missing = jtf::read_utf8_file(dir_ / "missing.json");
  ASSERT_FALSE(missing);
  // Error texts take the form of the system's message followed by "(os error N)", here ENOENT, 2.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  auto folder = jtf::read_utf8_file(dir_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");

  // 0xFF never occurs in UTF-8, so the file is refused even though it begins with valid text.
  auto invalid = jtf::read_utf8_file(write("bad.txt", "ok\xFF"));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "stream did not contain valid UTF-8");
}

TEST_F(FilesTest, ReportsAFileThatCannotBeOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const auto path = write("locked.txt", "{}");
  ::chmod(path.c_str(), 0);
  auto result = jtf::read_utf8_file(path);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Permission denied (os error 13)");
}

TEST_F(FilesTest, RefusesAPathThatHoldsANulByteInsteadOfReadingItsPrefix) {
  const auto path = write("notes.json", "{}");
  // The length 5 is given explicitly because a C string would stop at the NUL, and a C path call
  // would then see only the existing notes.json.
  auto result = jtf::read_utf8_file(path.string() + std::string("\0.bak", 5));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "file name contained an unexpected NUL byte");
}

TEST_F(FilesTest, WritesThePiecesInOrderAndReportsFailures) {
  const auto path = write("out.txt", "old content that is longer");
  // The old content is longer than the new, so any leftover tail would show; the empty piece adds
  // nothing.
  ASSERT_TRUE(jtf::write_whole_file(path.string(), {"new", "", "\n"}));
  EXPECT_EQ(jtf::read_utf8_file(path).value(), "new\n");
  auto into_folder = jtf::write_whole_file(path.parent_path().string(), {"x"});
  ASSERT_FALSE(into_folder);
  EXPECT_EQ(into_folder.error(), "Is a directory (os error 21)");
  auto with_nul = jtf::write_whole_file(path.string() + std::string("\0.bak", 5), {"x"});
  ASSERT_FALSE(with_nul);
  EXPECT_EQ(with_nul.error(), "file name contained an unexpected NUL byte");
  // Neither refused write touched the file, which still holds the bytes of the first write.
  EXPECT_EQ(jtf::read_utf8_file(path).value(), "new\n");
}

// Only the target is left in its folder: no temporary file stays behind.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // Sorted, so that comparisons do not depend on the order in which the folder lists its entries.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Waits for a child process and returns its exit status, or 128 + the signal
// that ended it; a child that outlives `seconds` is killed and fails.
int wait_for(pid_t child, int seconds) {
  int status = 0;
  // Polls every 10 ms, so seconds * 100 polls span `seconds`; for example, 300 seconds gives 30000
  // polls.
  for (int waited = 0; waited < seconds * 100; ++waited) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::usleep(10000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  // -2 marks a child that was killed for outliving its time, which is distinct from the -1 that
  // in_child returns when the fork fails.
  return -2;
}

// Runs `body` in a child process, as wait_for waits for it.
int in_child(const std::function<int()>& body, int seconds = 300) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  // _exit ends the forked copy without running the parent's exit handlers or gtest's teardown; the
  // body's int becomes the exit status that wait_for reads back.
  if (child == 0) ::_exit(body());
  return wait_for(child, seconds);
}

// Runs `set_up` in a child process that then waits for signals, and returns
// the child once `set_up` is done (-1 when it cannot be started). The child
// ends with 2 should `set_up` fail to say so.
pid_t child_once_set_up(const std::function<void()>& set_up) {
  // A pipe for the handshake: the parent blocks on it until the child has run set_up.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    set_up();
    // A single byte says set_up is done. Exit code 2 means it could not be sent, and after it the
    // child lives until a signal ends it.
    if (::write(ready[1], "r", 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // If the child ends without writing, the read sees end of file and the child is killed, so the
  // caller still gets an id that wait_for can reap.
  if (child > 0 && ::read(ready[0], &byte, 1) != 1) ::kill(child, SIGKILL);
  ::close(ready[0]);
  return child;
}

// The roads of the writer: a file renamed over, a file whose other hard link
// must keep it, a file in a folder that takes no new names, a file of another
// owner that root can give away, and one that its writer cannot give away.
enum class Road { plain, hard_linked, read_only_folder, foreign_owner, foreign_owner_kept_in_place };

// A user and group that a child takes on before it writes.
struct Identity {
  uid_t uid;
  gid_t gid;
};

struct RoadCase {
  Road road;
  // Whether the child ignores SIGXFSZ. When it does, going past the size limit shows up as EFBIG
  // from the write instead of the signal ending the child.
  bool sigxfsz_ignored;
  // Streamed content that does not announce its length: it must be counted
  // before the first byte wherever the write needs the length.
  bool unsized = false;
};

class WriterRoadTest : public FilesTest, public testing::WithParamInterface<RoadCase> {
 protected:
  struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  };
  // Compares whole files without printing thousands of bytes on failure.
  static testing::AssertionResult holds(const fs::path& path, const std::string& bytes) {
    auto content = jtf::read_file_bytes(path);
    if (!content) return testing::AssertionFailure() << path << ": " << content.error();
    if (*content == bytes) return testing::AssertionSuccess();
    // Only the sizes and the first 16 bytes of each side are printed.
    return testing::AssertionFailure() << path << " holds " << content->size() << " bytes beginning \""
                                       << content->substr(0, 16) << "\", not " << bytes.size() << " beginning \""
                                       << bytes.substr(0, 16) << "\"";
  }
  static Owner owner_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // 07777 keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
    // file type; a stat that failed leaves zeroes.
    return {info.st_uid, info.st_gid, info.st_mode & 07777};
  }
  // The writer runs in a child, as `who` when given, and returns what it said.
  static std::string write_in_child(const fs::path& target, const std::string& bytes, std::optional<Identity> who,
                                    std::optional<rlim_t> size_limit, bool sigxfsz_ignored, bool unsized) {
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const int status = in_child([&] {
      ::close(channel[0]);
      if (sigxfsz_ignored) std::signal(SIGXFSZ, SIG_IGN);
      if (size_limit) {
        const rlimit limit{*size_limit, *size_limit};
        // Exit codes 2, 3 and 4 tell the set-up failures apart, and write_in_child turns any
        // nonzero status into "child ended with status N".
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      }
      // setgroups first drops root's supplementary groups, and setgid comes before setuid because
      // after setuid the process could no longer change its group.
      if (who && (::setgroups(0, nullptr) != 0 || ::setgid(who->gid) != 0 || ::setuid(who->uid) != 0)) return 3;
      // The producer announces no size (nullopt) and stops after the first 10 bytes if put refuses
      // them.
      const jtf::StreamedContent streamed{std::nullopt, [&bytes](const jtf::PutPiece& put) {
                                            if (put(std::string_view(bytes).substr(0, 10))) {
                                              put(std::string_view(bytes).substr(10));
                                            }
                                          }};
      auto done = unsized ? jtf::write_whole_file(target.string(), streamed)
                          : jtf::write_whole_file(target.string(), {bytes.substr(0, 10), bytes.substr(10)});
      const std::string said = done ? "ok" : done.error();
      return ::write(channel[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 4;
    });
    ::close(channel[1]);
    // The child has already ended before this read, so its whole text, well under 256 bytes, waits
    // in the pipe.
    std::string said(256, '\0');
    const ssize_t got = ::read(channel[0], said.data(), said.size());
    ::close(channel[0]);
    if (status != 0) return "child ended with status " + std::to_string(status);
    said.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return said;
  }
};

TEST_P(WriterRoadTest, AFailedRewriteLeavesEveryNameWholeAndASuccessfulOneKeepsOwnerAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "the roads need other owners";
  const passwd* nobody = ::getpwnam("nobody");
  const group* nogroup = ::getgrnam("nogroup");
  if (nobody == nullptr || nogroup == nullptr) GTEST_SKIP() << "no nobody:nogroup here";
  const Identity foreign{nobody->pw_uid, nogroup->gr_gid};

  // Writers of other users must reach the folder through the scratch folder.
  ::chmod(dir_.c_str(), 0755);
  const fs::path folder = dir_ / "folder";
  fs::create_directories(folder);
  // Both 5000 and 6000 bytes exceed the 1024-byte limit set below, so the first write fails
  // whichever road it takes.
  const std::string old_bytes(5000, 'o');
  const fs::path target = write("folder/template.mtp", old_bytes);
  std::vector<fs::path> names{target};
  std::optional<Identity> writer;
  ::chmod(target.c_str(), 0640);
  switch (GetParam().road) {
    case Road::plain:
      break;
    case Road::hard_linked:
      fs::create_hard_link(target, folder / "other-name.mtp");
      names.push_back(folder / "other-name.mtp");
      break;
    // The writer owns the file, but the 0555 folder takes no new names, so nothing can be created
    // beside the file.
    case Road::read_only_folder:
      ::chown(target.c_str(), foreign.uid, foreign.gid);
      ::chmod(folder.c_str(), 0555);
      writer = foreign;
      break;
    // Root writes a file that belongs to nobody, and the file must still belong to nobody
    // afterwards.
    case Road::foreign_owner:
      ::chown(target.c_str(), foreign.uid, foreign.gid);
      break;
    case Road::foreign_owner_kept_in_place:
      // The writer may write the file (its group) but not give it to its owner.
      ::chown(target.c_str(), foreign.uid, foreign.gid);
      ::chmod(target.c_str(), 0660);
      ::chmod(folder.c_str(), 0777);
      // A uid 1000 above nobody's that shares nogroup, so it may write the 0660 file in the 0777
      // folder but cannot give a file to nobody.
      writer = Identity{foreign.uid + 1000, foreign.gid};
      break;
  }
  const Owner before = owner_of(target);
  const std::vector<std::string> entries = names_in(folder);

  const std::string new_bytes(6000, 'n');
  // With RLIMIT_FSIZE at 1024 the 6000-byte write fails with EFBIG, 27. Every name must keep the
  // old bytes, and the folder must keep its entries.
  EXPECT_EQ(write_in_child(target, new_bytes, writer, 1024, GetParam().sigxfsz_ignored, GetParam().unsized),
            "File too large (os error 27)");
  for (const auto& name : names) EXPECT_TRUE(holds(name, old_bytes));
  EXPECT_EQ(names_in(folder), entries);

  // With no limit the same write succeeds and has to keep the owner, group and mode recorded
  // before it.
  EXPECT_EQ(write_in_child(target, new_bytes, writer, std::nullopt, GetParam().sigxfsz_ignored, GetParam().unsized),
            "ok");
  for (const auto& name : names) EXPECT_TRUE(holds(name, new_bytes));
  const Owner after = owner_of(target);
  EXPECT_EQ(after.uid, before.uid);
  EXPECT_EQ(after.gid, before.gid);
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(names_in(folder), entries);
  // On the hard-linked road both names must still lead to one file, not to two copies.
  if (names.size() > 1) {
    EXPECT_TRUE(fs::equivalent(names[0], names[1]));
  }
}

// Every road with SIGXFSZ ignored and at its default, then every road with unsized content and
// SIGXFSZ at its default: 15 cases.
const RoadCase kRoadCases[] = {
    {Road::plain, true},          {Road::plain, false},          {Road::hard_linked, true},
    {Road::hard_linked, false},   {Road::read_only_folder, true}, {Road::read_only_folder, false},
    {Road::foreign_owner, true},  {Road::foreign_owner, false},  {Road::foreign_owner_kept_in_place, true},
    {Road::foreign_owner_kept_in_place, false},
    {Road::plain, false, true},   {Road::hard_linked, false, true}, {Road::read_only_folder, false, true},
    {Road::foreign_owner, false, true},                             {Road::foreign_owner_kept_in_place, false, true},
};

std::string road_case_label(const RoadCase& c) {
  // Indexed by the Road value, so this must follow the enum's order; for example,
  // {Road::read_only_folder, false, true} gives "ReadOnlyFolder_SigxfszDefault_Unsized".
  static const char* const roads[] = {"Plain", "HardLinked", "ReadOnlyFolder", "ForeignOwner", "ForeignOwnerInPlace"};
  return std::string(roads[static_cast<int>(c.road)]) + (c.sigxfsz_ignored ? "_SigxfszIgnored" : "_SigxfszDefault") +
         (c.unsized ? "_Unsized" : "");
}
// Lets gtest print a case by its label instead of by its raw bytes.
void PrintTo(const RoadCase& c, std::ostream* os) { *os << road_case_label(c); }
std::string road_case_name(const testing::TestParamInfo<RoadCase>& info) { return road_case_label(info.param); }

INSTANTIATE_TEST_SUITE_P(Roads, WriterRoadTest, testing::ValuesIn(kRoadCases), road_case_name);

TEST_F(FilesTest, ABatchNamesItsFilesOnlyAtCommitAndDropsWhatItDidNotCommit) {
  write("old.txt", "old");
  write("linked.txt", "old link");
  fs::create_hard_link(dir_ / "linked.txt", dir_ / "other-link.txt");
  // An O_PATH descriptor of the folder, against which the batch resolves every name.
  const int folder = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  {
    jtf::WholeFileBatch batch;
    ASSERT_TRUE(batch.add(folder, "new.txt", {"new"}));
    ASSERT_TRUE(batch.add(folder, "old.txt", {"replaced"}));
    // Written where it stands, at the commit like the others.
    ASSERT_TRUE(batch.add(folder, "linked.txt", {"new link"}));
    // Before the commit, nothing added is visible under any name.
    EXPECT_FALSE(fs::exists(dir_ / "new.txt"));
    EXPECT_EQ(jtf::read_utf8_file(dir_ / "old.txt").value(), "old");
    EXPECT_EQ(jtf::read_utf8_file(dir_ / "other-link.txt").value(), "old link");
    ASSERT_TRUE(batch.commit());
    EXPECT_EQ(jtf::read_utf8_file(dir_ / "new.txt").value(), "new");
    EXPECT_EQ(jtf::read_utf8_file(dir_ / "old.txt").value(), "replaced");
    EXPECT_EQ(jtf::read_utf8_file(dir_ / "other-link.txt").value(), "new link");
    // These three additions are never committed; the checks after the block show that the batch's
    // end drops them and leaves the committed bytes in place.
    ASSERT_TRUE(batch.add(folder, "late.txt", {"never committed"}));
    ASSERT_TRUE(batch.add(folder, "linked.txt", {"never committed"}));
    ASSERT_TRUE(batch.add(folder, "old.txt", {"never committed"}));
    // A name that climbs out of the folder with ".." is refused with EINVAL, 22.
    auto refused = batch.add(folder, "../escape.txt", {"x"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid argument (os error 22)");
  }
  ::close(folder);
  EXPECT_EQ(jtf::read_utf8_file(dir_ / "old.txt").value(), "replaced");
  EXPECT_EQ(jtf::read_utf8_file(dir_ / "other-link.txt").value(), "new link");
  // Exactly the four names remain, so no temporary file of the dropped additions is left behind.
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"linked.txt", "new.txt", "old.txt", "other-link.txt"}));
}

// A file rewritten where it stands is locked until the commit: the same file
// added again, or under another of its names, must wait for the earlier
// rewrite, not for itself. The later addition wins.
TEST_F(FilesTest, ABatchRewritesAFileAddedTwiceOrUnderTwoOfItsNamesInOrder) {
  write("first-name.txt", "old");
  fs::create_hard_link(dir_ / "first-name.txt", dir_ / "second-name.txt");
  // Run in a child under an alarm, so that a rewrite waiting on its own lock ends the child as
  // kTimedOut instead of hanging the test.
  const std::string said = jtf::testing::text_from_child([this] {
    const jtf::UniqueFd folder(::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    jtf::WholeFileBatch batch;
    for (const auto& [name, text] : {std::pair{"first-name.txt", "one"}, std::pair{"first-name.txt", "two"},
                                     std::pair{"second-name.txt", "three"}}) {
      // The first failed addition becomes the child's text.
      if (auto added = batch.add(folder.get(), name, {text}); !added) return added.error();
    }
    auto committed = batch.commit();
    return committed ? std::string("ok") : committed.error();
  });
  EXPECT_EQ(said, "ok");
  // "three", the last addition, reached the file through its second name, and the first name shows
  // it because both are one file.
  EXPECT_EQ(jtf::read_utf8_file(dir_ / "first-name.txt").value(), "three");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"first-name.txt", "second-name.txt"}));
}

// Streamed content goes through the same roads as pieces: replaced by a new
// file, or rewritten where it stands for a file with other hard links. A
// producer that hands over another length than it announced leaves the old
// bytes under every name.
TEST_F(FilesTest, StreamedContentIsWrittenWholeOrNotAtAll) {
  // Announces `size` but hands over the given pieces, stopping as soon as put refuses one.
  const auto stream = [](std::size_t size, std::vector<std::string> pieces) {
    return jtf::StreamedContent{size, [pieces](const jtf::PutPiece& put) {
                                  for (const auto& piece : pieces) {
                                    if (!put(piece)) return;
                                  }
                                }};
  };
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "rewritten in place" : "replaced");
    const auto path = write("streamed.txt", "old bytes");
    if (linked) fs::create_hard_link(path, dir_ / "other.txt");
    // "new ", "text" and "!" make 9 bytes, so 5 announces too few and 12 too many.
    for (const std::size_t wrong : {5, 12}) {
      auto refused = jtf::write_whole_file(path.string(), stream(wrong, {"new ", "text", "!"}));
      ASSERT_FALSE(refused) << wrong;
      // A length mismatch is reported as EIO, 5.
      EXPECT_EQ(refused.error(), "Input/output error (os error 5)");
      EXPECT_EQ(jtf::read_utf8_file(path).value(), "old bytes");
    }
    ASSERT_TRUE(jtf::write_whole_file(path.string(), stream(9, {"new ", "text", "!"})));
    EXPECT_EQ(jtf::read_utf8_file(path).value(), "new text!");
    if (linked) {
      EXPECT_EQ(jtf::read_utf8_file(dir_ / "other.txt").value(), "new text!");
      // The second name is removed so that the names check below, and the next round, see only
      // streamed.txt.
      fs::remove(dir_ / "other.txt");
    }
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"streamed.txt"});
    fs::remove(path);
  }
}

TEST_F(FilesTest, ABatchThatKeepsIdenticalFilesLeavesThemAsTheyStandAndReplacesTheRest) {
  const auto same = write("same.txt", "same bytes");
  write("same-size.txt", "same bytez");
  write("longer.txt", "same bytes and more");
  const auto inode = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_ino;
  };
  const auto kept_inode = inode(same);
  const auto replaced_inode = inode(dir_ / "same-size.txt");
  const int folder = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  {
    // With kKept, a file that already holds exactly the new bytes is left as it stands.
    jtf::WholeFileBatch batch(jtf::WholeFileBatch::Identical::kKept);
    for (const char* name : {"same.txt", "same-size.txt", "longer.txt", "new.txt"}) {
      // "same " and "bytes" give the 10 bytes of same.txt; same-size.txt has the same length but
      // other bytes, so it must be replaced.
      ASSERT_TRUE(batch.add(folder, name, {"same ", "bytes"})) << name;
    }
    // Added twice before the commit: the last bytes win, even where the file
    // holds them already.
    write("twice.txt", "first");
    ASSERT_TRUE(batch.add(folder, "twice.txt", {"second"}));
    // twice.txt already holds "first", but the earlier "second" was also added, so it is written
    // again and ends up holding "first".
    ASSERT_TRUE(batch.add(folder, "twice.txt", {"first"}));
    ASSERT_TRUE(batch.commit());
  }
  ::close(folder);
  for (const char* name : {"same.txt", "same-size.txt", "longer.txt", "new.txt"}) {
    EXPECT_EQ(jtf::read_utf8_file(dir_ / name).value(), "same bytes") << name;
  }
  EXPECT_EQ(inode(same), kept_inode);
  // The file of equal size but different bytes got a new inode, which shows it was replaced and
  // not kept.
  EXPECT_NE(inode(dir_ / "same-size.txt"), replaced_inode);
  EXPECT_EQ(jtf::read_utf8_file(dir_ / "twice.txt").value(), "first");
  EXPECT_EQ(names_in(dir_),
            (std::vector<std::string>{"longer.txt", "new.txt", "same-size.txt", "same.txt", "twice.txt"}));
}

// A batch that keeps identical files compares content without a size by its
// bytes and its length: a file that merely begins with them is replaced.
TEST_F(FilesTest, ABatchKeepsOnlyFilesThatHoldExactlyContentWithoutASize) {
  // Streamed without a size, so the batch can only compare the bytes it is handed and their count.
  const jtf::StreamedContent unsized{std::nullopt, [](const jtf::PutPiece& put) {
                                       if (put("same ")) put("bytes");
                                     }};
  const auto same = write("same.txt", "same bytes");
  write("longer.txt", "same bytes and more");
  // "same" is a prefix of the content, and longer.txt begins with all of it; both must still be
  // replaced.
  write("shorter.txt", "same");
  struct stat before {};
  ASSERT_EQ(::stat(same.c_str(), &before), 0);
  const int folder = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  {
    jtf::WholeFileBatch batch(jtf::WholeFileBatch::Identical::kKept);
    for (const char* name : {"same.txt", "longer.txt", "shorter.txt"}) ASSERT_TRUE(batch.add(folder, name, unsized));
    ASSERT_TRUE(batch.commit());
  }
  ::close(folder);
  for (const char* name : {"same.txt", "longer.txt", "shorter.txt"}) {
    EXPECT_EQ(jtf::read_utf8_file(dir_ / name).value(), "same bytes") << name;
  }
  struct stat after {};
  ASSERT_EQ(::stat(same.c_str(), &after), 0);
  // The same inode shows that same.txt was left untouched.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(FilesTest, AWriterInPlaceWaitsWhileAnotherHoldsTheFile) {
  const auto path = write("shared.txt", "old");
  fs::create_hard_link(path, dir_ / "second-name.txt");
  const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // An exclusive flock held on the file. Its second name makes the writer rewrite it where it
  // stands, which requires that lock.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(jtf::write_whole_file(path.string(), {"new"}) ? 0 : 1);
  ::usleep(200000);
  // After 200 ms the writer must still be waiting: waitpid with WNOHANG returns 0 for a child that
  // is still running.
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the writer did not wait for the lock";
  EXPECT_EQ(jtf::read_utf8_file(dir_ / "second-name.txt").value(), "old");
  ::flock(held, LOCK_UN);
  ::close(held);
  // Once the lock is released, the writer finishes with status 0, and the new bytes appear under
  // the second name too.
  EXPECT_EQ(wait_for(child, 300), 0);
  EXPECT_EQ(jtf::read_utf8_file(dir_ / "second-name.txt").value(), "new");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"second-name.txt", "shared.txt"}));
}

TEST_F(FilesTest, SigtermRemovesTheListedNamesAndEndsTheProgramOfTheSignal) {
  // Listed in the child, whose copy of this frame lives until its end.
  std::optional<jtf::detail::RemovedOnTermination> listed;
  const pid_t child = child_once_set_up([&] {
    const int folder = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const char* name : {".listed.tmp1.0", ".released.tmp1.1"}) {
      ::close(::openat(folder, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    }
    // Names in the form of temporaries; this one stays listed for as long as the child lives.
    listed.emplace(folder, ".listed.tmp1.0");
    jtf::detail::RemovedOnTermination released(folder, ".released.tmp1.1");
    // release takes the name off the list, so SIGTERM leaves that file in place.
    released.release();
  });
  ASSERT_GT(child, 0);
  ::kill(child, SIGTERM);
  // Exit by SIGTERM, seen as 128 + SIGTERM, after the listed name was removed.
  EXPECT_EQ(wait_for(child, 300), 128 + SIGTERM);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{".released.tmp1.1"});
}

// A worker forked without exec while names are listed inherits the list and
// the handler. Ended by a signal, it removes the names it listed itself, never
// those of the process it was forked from, which that process still needs.
TEST_F(FilesTest, SigtermInAForkedChildLeavesTheNamesItsParentListed) {
  if (!jtf::testing::at_default_action(SIGTERM)) GTEST_SKIP() << "SIGTERM is not at its default action here";
  const jtf::UniqueFd folder(::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(folder.get(), 0);
  ::close(::openat(folder.get(), ".parent.tmp1.0", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  // Listed in the parent before the fork, so the child inherits the entry together with the
  // handler.
  jtf::detail::RemovedOnTermination listed(folder.get(), ".parent.tmp1.0");
  std::optional<jtf::detail::RemovedOnTermination> own;  // the child's
  const pid_t child = child_once_set_up([&] {
    ::close(::openat(folder.get(), ".child.tmp2.0", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    // Listed only in the child, after the fork.
    own.emplace(folder.get(), ".child.tmp2.0");
  });
  ASSERT_GT(child, 0);
  ::kill(child, SIGTERM);
  EXPECT_EQ(wait_for(child, 300), 128 + SIGTERM);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{".parent.tmp1.0"})
      << "the child's own name goes, its parent's stays";
}

TEST_F(FilesTest, AReplacedFileKeepsItsPermissionBitsAndANewOneFollowsTheUmask) {
  const auto kept = write("script.sh", "old");
  fs::permissions(kept, fs::perms(0750));
  ASSERT_TRUE(jtf::write_whole_file(kept.string(), {"new"}));
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::mask, fs::perms(0750));

  // With umask 022, a new file comes out as 0644, the mode the check below expects.
  const mode_t old_mask = ::umask(022);
  const auto fresh = dir_ / "fresh.txt";
  ASSERT_TRUE(jtf::write_whole_file(fresh.string(), {"x"}));
  ::umask(old_mask);
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::mask, fs::perms(0644));
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"fresh.txt", "script.sh"}));
}

// A replaced file keeps its mode and group whatever the umask of the writer
// and whatever group the folder gives new files (set-group-ID).
TEST_F(FilesTest, AReplacedFileKeepsItsModeAndGroupWhateverTheUmaskAndTheFolder) {
  struct Case {
    const char* label;
    mode_t mode;
    mode_t umask;
    bool group_giving_folder;  // needs root
    gid_t group;               // of the old file, in such a folder
  };
  // 4343 is the group given to the folder. In the last case the old file has group 0 while a new
  // file there would take 4343.
  const Case cases[] = {
      {"umask keeps the mode", 0644, 022, false, 0},
      {"umask strips group and others", 0644, 077, false, 0},
      {"umask strips write", 0666, 022, false, 0},
      {"set-user-ID", 04755, 022, false, 0},
      {"folder's group, as the file's", 0640, 022, true, 4343},
      {"folder's group, not the file's", 0640, 022, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cases that need a set-group-ID folder are passed over without root.
    if (c.group_giving_folder && ::geteuid() != 0) continue;
    // case_name turns the label into a folder name; for example, "set-user-ID" becomes
    // "set_user_ID".
    const fs::path folder = dir_ / jtf::testing::case_name(c.label);
    fs::create_directory(folder);
    if (c.group_giving_folder) {
      ASSERT_EQ(::chown(folder.c_str(), 0, 4343), 0);
      // 02775 turns on set-group-ID for the folder, so files created in it take its group, 4343.
      ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    }
    const fs::path path = folder / "kept.txt";
    jtf::testing::write_file(path, "old");
    if (c.group_giving_folder) {
      ASSERT_EQ(::chown(path.c_str(), 0, c.group), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const mode_t old_mask = ::umask(c.umask);
    const auto written = jtf::write_whole_file(path.string(), {"new"});
    ::umask(old_mask);
    ASSERT_TRUE(written) << written.error();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    if (c.group_giving_folder) {
      EXPECT_EQ(info.st_gid, c.group);
    }
    EXPECT_EQ(jtf::testing::read_file(path), "new");
  }
}

// A large file is replaced whole, as a small one is: new bytes, its mode kept,
// nothing left beside it.
TEST_F(FilesTest, ALargeFileIsReplacedLikeASmallOne) {
  // 9 << 20 is 9437184 bytes, 9 MiB.
  const std::string large(9 << 20, 'a');
  const auto path = write("large.bin", large);
  fs::permissions(path, fs::perms(0640));
  // Two rounds, so that a file already replaced once is replaced again with its mode still 0640.
  for (const char fill : {'b', 'c'}) {
    const std::string next(9 << 20, fill);
    ASSERT_TRUE(jtf::write_whole_file(path.string(), {next})) << fill;
    EXPECT_EQ(jtf::read_file_bytes(path).value(), next) << fill;
  }
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, fs::perms(0640));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"large.bin"});
}

TEST_F(FilesTest, AReadOnlyFileStaysProtected) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes every file";
  const auto path = write("locked.txt", "old");
  // Read-only for everyone; without root, the write must fail with EACCES and leave the old bytes.
  fs::permissions(path, fs::perms(0444));
  auto done = jtf::write_whole_file(path.string(), {"new"});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Permission denied (os error 13)");
  EXPECT_EQ(jtf::read_utf8_file(path).value(), "old");
}

TEST_F(FilesTest, HardLinksKeepSeeingTheFileAndSymbolicLinksLeadToTheirTarget) {
  const auto linked = write("linked.txt", "old");
  fs::create_hard_link(linked, dir_ / "other-name.txt");
  ASSERT_TRUE(jtf::write_whole_file(linked.string(), {"new"}));
  EXPECT_EQ(jtf::read_utf8_file(dir_ / "other-name.txt").value(), "new");

  const auto target = write("target.txt", "old");
  // A relative target, resolved against the link's own folder.
  fs::create_symlink("target.txt", dir_ / "link.txt");
  ASSERT_TRUE(jtf::write_whole_file((dir_ / "link.txt").string(), {"through the link"}));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(jtf::read_utf8_file(target).value(), "through the link");

  // A dangling link: the write creates the file it leads to, "not-yet.txt".
  fs::create_symlink("not-yet.txt", dir_ / "dangling.txt");
  ASSERT_TRUE(jtf::write_whole_file((dir_ / "dangling.txt").string(), {"created"}));
  EXPECT_EQ(jtf::read_utf8_file(dir_ / "not-yet.txt").value(), "created");
}

TEST_F(FilesTest, CreatesFoldersAndReportsWhatStandsInTheWay) {
  ASSERT_TRUE(jtf::create_folders((dir_ / "a/b/c").string()));
  EXPECT_TRUE(fs::is_directory(dir_ / "a/b/c"));
  // An empty path succeeds and creates nothing.
  EXPECT_TRUE(jtf::create_folders(""));
  write("file", "x");
  auto blocked = jtf::create_folders((dir_ / "file/sub").string());
  ASSERT_FALSE(blocked);
  // A file standing where a folder is needed gives ENOTDIR, 20.
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
}

}  // namespace
