// Files the program finds by itself are read only when they are regular; the
// cases that could hang run in a child that an alarm ends.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "json_text_files/files.h"
#include "json_text_files/in_child.h"

namespace {

namespace fs = std::filesystem;

std::string outcome(const jtf::Result<std::string, std::string>& read) {
  return read ? "read: " + *read : "error: " + read.error();
}

TEST(FoundFiles, OnlyRegularFilesAreReadAndNothingWaits) {
  const fs::path dir = fs::temp_directory_path() / ("json_text_files_found_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "plain.h") << "text";
  fs::create_symlink("plain.h", dir / "to-plain.h");
  ASSERT_EQ(::mkfifo((dir / "fifo.h").c_str(), 0600), 0);
  fs::create_symlink("fifo.h", dir / "to-fifo.h");
  // A device that ends at once: a regression reads it empty instead of
  // growing without end as with /dev/zero.
  fs::create_symlink("/dev/null", dir / "device.cpp");
  fs::create_symlink("nowhere.h", dir / "dangling.h");
  fs::create_directories(dir / "folder.h");

  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"plain.h", "read: text"},
      {"to-plain.h", "read: text"},
      {"fifo.h", "error: not a regular file"},
      {"to-fifo.h", "error: not a regular file"},
      {"device.cpp", "error: not a regular file"},
      {"dangling.h", "error: No such file or directory (os error 2)"},
      {"folder.h", "error: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / c.name;
    EXPECT_EQ(jtf::testing::text_from_child([&] { return outcome(jtf::read_found_utf8_file(path)); }), c.expected)
        << c.name;
    // A caller that opens the file itself, as a bundle reader does.
    EXPECT_EQ(jtf::testing::text_from_child([&] {
                const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) return outcome(jtf::make_unexpected(jtf::system_error_text(errno)));
                auto read = jtf::read_open_found_utf8_file(fd);
                ::close(fd);
                return outcome(read);
              }),
              c.expected)
        << c.name << " opened by the caller";
  }
  fs::remove_all(dir);
}

}  // namespace
