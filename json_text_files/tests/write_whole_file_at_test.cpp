// Writing a whole file into a folder held open: the write stays in that folder.

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "json_text_files/files.h"
#include "json_text_files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Fixture that opens the test folder as a descriptor; each test passes names relative to that
// descriptor to `write_whole_file_at`.
class WriteWholeFileAtTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "folder");
    // O_PATH with O_DIRECTORY gives a descriptor that serves only as the base for *at calls, and
    // the open fails if the path is not a directory.
    folder_fd_ = ::open((dir_ / "folder").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // An assertion failing in SetUp stops the test before its body runs, so no test body ever sees
    // a descriptor of -1.
    ASSERT_GE(folder_fd_, 0);
  }
  void TearDown() override {
    ::close(folder_fd_);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  jtf::testing::ScratchDir scratch_;
  // Declared after `scratch_`, so the scratch directory already exists when its path is read here.
  fs::path dir_ = scratch_.path();
  int folder_fd_ = -1;
};

TEST_F(WriteWholeFileAtTest, ReplacesTheEntryKeepingItsModeAndLeavesNoTemporaryFile) {
  const fs::path kept = dir_ / "folder" / "kept.txt";
  write(kept, "old");
  // The mode is narrowed to owner read-write plus group read before the write, so the later check
  // shows that the old mode was carried over and no default mode was used.
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // The pieces are written in order, so "new " and "text" give "new text".
  ASSERT_TRUE(jtf::write_whole_file_at(folder_fd_, "kept.txt", {"new ", "text"}));
  ASSERT_TRUE(jtf::write_whole_file_at(folder_fd_, "fresh.txt", {"fresh"}));
  EXPECT_EQ(read(kept), "new text");
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(read(dir_ / "folder" / "fresh.txt"), "fresh");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "folder")) ++entries;
  // Exactly two entries, kept.txt and fresh.txt, shows that no temporary file was left beside
  // them.
  EXPECT_EQ(entries, 2u);
}

// The caller resolves links where it can see where they lead; a link met here
// anyway (swapped in meanwhile) must not carry the write elsewhere.
TEST_F(WriteWholeFileAtTest, ReplacesALinkInsteadOfWritingThroughIt) {
  write(dir_ / "elsewhere.txt", "untouched");
  // The link targets are relative, so they resolve from the folder to its parent, outside the
  // folder held open.
  fs::create_symlink("../elsewhere.txt", dir_ / "folder" / "link.txt");
  fs::create_symlink("../nowhere.txt", dir_ / "folder" / "dangling.txt");

  ASSERT_TRUE(jtf::write_whole_file_at(folder_fd_, "link.txt", {"mine"}));
  ASSERT_TRUE(jtf::write_whole_file_at(folder_fd_, "dangling.txt", {"mine too"}));
  EXPECT_EQ(read(dir_ / "elsewhere.txt"), "untouched");
  // Writing over the dangling link must not create the file it points to.
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.txt"));
  EXPECT_FALSE(fs::is_symlink(dir_ / "folder" / "link.txt"));
  EXPECT_EQ(read(dir_ / "folder" / "link.txt"), "mine");
  EXPECT_EQ(read(dir_ / "folder" / "dangling.txt"), "mine too");
}

// Each name must fail with the given error text, and nothing may be created in the folder or in
// its subfolder.
TEST_F(WriteWholeFileAtTest, RefusesNamesThatAreNotOneEntryOfTheFolder) {
  fs::create_directories(dir_ / "folder" / "sub");
  const struct {
    std::string name;
    std::string error;
  } cases[] = {
      {"", "Invalid argument (os error 22)"},
      {".", "Invalid argument (os error 22)"},
      {"..", "Invalid argument (os error 22)"},
      {"sub/x.txt", "Invalid argument (os error 22)"},
      {std::string("x.txt\0.bak", 10), std::string(jtf::kNulInPathText)},
  };
  for (const auto& c : cases) {
    auto written = jtf::write_whole_file_at(folder_fd_, c.name, {"x"});
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error(), c.error) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "folder" / "sub" / "x.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "folder" / "x.txt"));
}

}  // namespace
