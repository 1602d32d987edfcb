#include "json_text_files/files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "json_text_files/json.h"
#include "json_text_files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  jtf::testing::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
};

TEST_F(FilesTest, ReadsTheWholeFile) {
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
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  auto folder = jtf::read_utf8_file(dir_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");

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
  auto result = jtf::read_utf8_file(path.string() + std::string("\0.bak", 5));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "file name contained an unexpected NUL byte");
}

TEST_F(FilesTest, WritesThePiecesInOrderAndReportsFailures) {
  const auto path = write("out.txt", "old content that is longer");
  ASSERT_TRUE(jtf::write_whole_file(path.string(), {"new", "", "\n"}));
  EXPECT_EQ(jtf::read_utf8_file(path).value(), "new\n");
  auto into_folder = jtf::write_whole_file(path.parent_path().string(), {"x"});
  ASSERT_FALSE(into_folder);
  EXPECT_EQ(into_folder.error(), "Is a directory (os error 21)");
  auto with_nul = jtf::write_whole_file(path.string() + std::string("\0.bak", 5), {"x"});
  ASSERT_FALSE(with_nul);
  EXPECT_EQ(with_nul.error(), "file name contained an unexpected NUL byte");
  EXPECT_EQ(jtf::read_utf8_file(path).value(), "new\n");
}

// Only the target is left in its folder: no temporary file stays behind.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FilesTest, AWriteThatFailsPartWayLeavesTheOldBytesAndNoTemporaryFile) {
  const auto path = write("keep.txt", "old bytes");
  // A child process with a small file-size limit: its write fails with EFBIG.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto done = jtf::write_whole_file(path.string(), {"new bytes that do not fit"});
    const bool as_expected = !done && done.error() == "File too large (os error 27)";
    ::_exit(as_expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(jtf::read_utf8_file(path).value(), "old bytes");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"keep.txt"});
}

TEST_F(FilesTest, AReplacedFileKeepsItsPermissionBitsAndANewOneFollowsTheUmask) {
  const auto kept = write("script.sh", "old");
  fs::permissions(kept, fs::perms(0750));
  ASSERT_TRUE(jtf::write_whole_file(kept.string(), {"new"}));
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::mask, fs::perms(0750));

  const mode_t old_mask = ::umask(022);
  const auto fresh = dir_ / "fresh.txt";
  ASSERT_TRUE(jtf::write_whole_file(fresh.string(), {"x"}));
  ::umask(old_mask);
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::mask, fs::perms(0644));
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"fresh.txt", "script.sh"}));
}

TEST_F(FilesTest, AReadOnlyFileStaysProtected) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes every file";
  const auto path = write("locked.txt", "old");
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
  fs::create_symlink("target.txt", dir_ / "link.txt");
  ASSERT_TRUE(jtf::write_whole_file((dir_ / "link.txt").string(), {"through the link"}));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(jtf::read_utf8_file(target).value(), "through the link");

  fs::create_symlink("not-yet.txt", dir_ / "dangling.txt");
  ASSERT_TRUE(jtf::write_whole_file((dir_ / "dangling.txt").string(), {"created"}));
  EXPECT_EQ(jtf::read_utf8_file(dir_ / "not-yet.txt").value(), "created");
}

TEST_F(FilesTest, CreatesFoldersAndReportsWhatStandsInTheWay) {
  ASSERT_TRUE(jtf::create_folders((dir_ / "a/b/c").string()));
  EXPECT_TRUE(fs::is_directory(dir_ / "a/b/c"));
  EXPECT_TRUE(jtf::create_folders(""));
  write("file", "x");
  auto blocked = jtf::create_folders((dir_ / "file/sub").string());
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
}

}  // namespace
