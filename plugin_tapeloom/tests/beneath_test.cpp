// Resolving paths beneath a folder: the kernel's openat2 and the walk that
// stands in for it must agree on every layout, the walk being what older
// kernels run.

#include "commands/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "json_text_files/files.h"
#include "test_support.h"

namespace tapeloom_test {
namespace {

namespace fs = std::filesystem;
using tapeloom::Resolution;

// Every case runs under both resolvers, so the two are held to the same expected results.
const Resolution kResolutions[] = {Resolution::best, Resolution::walking};

// Used only in failure messages; any value other than best prints as walking.
const char* name_of(Resolution how) { return how == Resolution::best ? "openat2" : "walking"; }

// root/ holds dir/file.txt and links of every kind; outside.txt sits beside root/.
class BeneathTest : public ::testing::Test {
 protected:
  // Builds root/ with one regular file and links that stay in, leave through "..", are absolute,
  // dangle, chain, or loop. The root descriptor is opened after all of them exist.
  void SetUp() override {
    fs::create_directories(root() / "dir");
    write_file(root() / "dir" / "file.txt", "inside");
    write_file(scratch.path() / "outside.txt", "outside");
    // Link targets resolve from the link's own folder: dir/up_link's "../dir/file.txt" goes from
    // dir up to root and back down, so it stays inside.
    const std::vector<std::pair<std::string, std::string>> links = {
        {"in_link", "dir/file.txt"},
        {"dir/up_link", "../dir/file.txt"},
        {"dir_link", "dir"},
        {"chain", "in_link"},
        {"dangling_in", "dir/new.txt"},
        {"out_link", "../outside.txt"},
        {"out_dir_link", ".."},
        {"chain_out", "out_dir_link/outside.txt"},
        {"dangling_out", "../created.txt"},
        {"abs_link", (root() / "dir" / "file.txt").string()},
        {"loop_a", "loop_b"},
        {"loop_b", "loop_a"},
    };
    for (const auto& [name, target] : links) fs::create_symlink(target, root() / name);
    root_fd = tapeloom::open_folder(root().string()).value();
  }
  fs::path root() const { return scratch.path() / "root"; }

  ScratchDir scratch;
  jtf::UniqueFd root_fd;
};

// content is compared only when error is 0.
struct OpenCase {
  std::string relative;
  std::string content;  // when error is 0
  int error;
};

// Expected errors: EXDEV for any path that ends up outside root (through "..", an absolute path or
// a link), ELOOP for the two-link loop, ENOENT for missing or dangling targets, and ENOTDIR when a
// file is used as a folder.
TEST_F(BeneathTest, OpensOnlyWhatStaysBeneathTheFolder) {
  const std::vector<OpenCase> cases = {
      {"dir/file.txt", "inside", 0},
      {"in_link", "inside", 0},
      {"dir/up_link", "inside", 0},
      {"dir_link/up_link", "inside", 0},
      {"dir_link/../dir/file.txt", "inside", 0},
      {"chain", "inside", 0},
      {"./dir//file.txt", "inside", 0},
      {"out_link", "", EXDEV},
      {"out_dir_link/outside.txt", "", EXDEV},
      {"chain_out", "", EXDEV},
      {"abs_link", "", EXDEV},
      {"../outside.txt", "", EXDEV},
      {"dir/../../outside.txt", "", EXDEV},
      {(scratch.path() / "outside.txt").string(), "", EXDEV},
      {"loop_a", "", ELOOP},
      {"missing.txt", "", ENOENT},
      {"dangling_in", "", ENOENT},
      {"dir/file.txt/more", "", ENOTDIR},
  };
  for (const Resolution how : kResolutions) {
    for (const auto& c : cases) {
      auto opened = tapeloom::open_beneath(root_fd.get(), c.relative, O_RDONLY, how);
      if (c.error != 0) {
        EXPECT_FALSE(opened) << name_of(how) << " " << c.relative;
        // The errno is read only when the open actually failed, so an unexpected success gives one
        // failure message instead of a bad access.
        if (!opened) {
          EXPECT_EQ(opened.error(), c.error) << name_of(how) << " " << c.relative;
        }
        continue;
      }
      ASSERT_TRUE(opened) << name_of(how) << " " << c.relative << ": " << opened.error();
      EXPECT_EQ(jtf::read_open_file_bytes(opened->get()).value(), c.content) << name_of(how) << " " << c.relative;
    }
  }
}

struct WriteCase {
  std::string relative;
  std::string folder;  // relative to the root, when error is 0
  std::string name;
  int error;
};

// For writes a dangling link that stays inside is allowed: dangling_in resolves to folder dir and
// name new.txt, which does not yet exist.
TEST_F(BeneathTest, WriteTargetsFollowLinksOnlyWhileTheyStayInside) {
  const std::vector<WriteCase> cases = {
      {"dir/file.txt", "dir", "file.txt", 0},
      {"in_link", "dir", "file.txt", 0},
      {"chain", "dir", "file.txt", 0},
      {"dir_link/up_link", "dir", "file.txt", 0},
      {"dir_link/fresh.txt", "dir", "fresh.txt", 0},
      {"dangling_in", "dir", "new.txt", 0},
      {"fresh.txt", ".", "fresh.txt", 0},
      {"out_link", "", "", EXDEV},
      {"dangling_out", "", "", EXDEV},
      {"chain_out", "", "", EXDEV},
      {"abs_link", "", "", EXDEV},
      {"out_dir_link/fresh.txt", "", "", EXDEV},
      {"/tmp/fresh.txt", "", "", EXDEV},
      {"loop_a", "", "", ELOOP},
  };
  for (const Resolution how : kResolutions) {
    for (const auto& c : cases) {
      auto target = tapeloom::resolve_write_target(root_fd.get(), c.relative, how);
      if (c.error != 0) {
        EXPECT_FALSE(target) << name_of(how) << " " << c.relative;
        if (!target) {
          EXPECT_EQ(target.error(), c.error) << name_of(how) << " " << c.relative;
        }
        continue;
      }
      ASSERT_TRUE(target) << name_of(how) << " " << c.relative << ": " << target.error();
      // The returned folder is a descriptor with no path, so it is matched to the expected folder
      // by device and inode number.
      struct stat got {};
      struct stat expected {};
      ASSERT_EQ(::fstat(target->folder.get(), &got), 0);
      ASSERT_EQ(::stat((root() / c.folder).c_str(), &expected), 0);
      EXPECT_TRUE(got.st_dev == expected.st_dev && got.st_ino == expected.st_ino)
          << name_of(how) << " " << c.relative << " should land in " << c.folder;
      EXPECT_EQ(target->name, c.name) << name_of(how) << " " << c.relative;
    }
  }
  // dangling_out points at ../created.txt; refusing it under both resolvers must not have created
  // that file beside root.
  EXPECT_FALSE(fs::exists(scratch.path() / "created.txt"));
}

}  // namespace
}  // namespace tapeloom_test
