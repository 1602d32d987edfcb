/*
 * Tests CheckedOutput over real descriptors. Bytes written through its stream must reach the file
 * whole and in order, and a write to /dev/full must fail, with finish reporting that first error
 * each time it is called.
 */
#include "json_text_files/checked_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Small texts are held, large ones pass the buffer: the bytes must still
// arrive whole and in order.
TEST(CheckedOutput, WritesSmallAndLargeTextsInOrder) {
  const fs::path path = fs::temp_directory_path() / ("json_text_files_out_" + std::to_string(::getpid()));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // 200000 bytes, written twice around an explicit flush, so the expected text checks the order of
  // both the buffered and the passed bytes.
  const std::string large(200000, 'L');
  {
    jtf::CheckedOutput out(fd);
    out.stream() << "head " << large << " middle" << std::flush << large << '\n';
    ASSERT_TRUE(out.finish());
  }
  ::close(fd);
  std::ostringstream written;
  written << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(written.str(), "head " + large + " middle" + large + "\n");
  fs::remove(path);
}

TEST(CheckedOutput, KeepsTheFirstFailure) {
  // /dev/full opens for writing but refuses every write with ENOSPC, errno 28, whatever its size.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A fresh CheckedOutput for each size: one byte that only fails at the flush, and 200000 bytes,
  // all on one shared descriptor.
  for (const std::size_t size : {std::size_t{1}, std::size_t{200000}}) {
    jtf::CheckedOutput out(fd);
    out.stream() << std::string(size, 'x') << std::flush;
    EXPECT_FALSE(out.stream().good()) << size;
    const auto finished = out.finish();
    ASSERT_FALSE(finished) << size;
    EXPECT_EQ(finished.error(), "No space left on device (os error 28)");
    EXPECT_FALSE(out.finish()) << "a later finish still fails";
  }
  ::close(fd);
}

}  // namespace
