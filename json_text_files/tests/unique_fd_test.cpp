/*
 * UniqueFd owns one descriptor and closes it when destroyed or when assigned over. Moving it
 * transfers ownership and leaves the source at -1. release() hands the descriptor over without
 * closing it, and close() closes it now and returns the system result.
 */
#include "json_text_files/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <gtest/gtest.h>

namespace {

// F_GETFD fails on a descriptor that is not open, so this checks whether a number is still open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesWhatItHoldsWhenItGoes) {
  int raw = -1;
  {
    jtf::UniqueFd fd(open_null());
    raw = fd.get();
    ASSERT_GE(raw, 0);
  }
  EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFd, OwnershipMovesAndReleaseHandsItOver) {
  jtf::UniqueFd first(open_null());
  const int raw = first.get();
  jtf::UniqueFd second(std::move(first));
  EXPECT_EQ(first.get(), -1);
  EXPECT_EQ(second.get(), raw);

  // Assigning over a held descriptor closes it.
  jtf::UniqueFd third(open_null());
  const int replaced = third.get();
  third = std::move(second);
  EXPECT_FALSE(is_open(replaced));
  EXPECT_EQ(third.get(), raw);

  const int released = third.release();
  EXPECT_EQ(third.get(), -1);
  EXPECT_TRUE(is_open(released));
  ::close(released);
}

// A second close with nothing held returns 0 and makes no system call that could fail.
TEST(UniqueFd, CloseReportsItsOutcomeOnce) {
  jtf::UniqueFd fd(open_null());
  const int raw = fd.get();
  EXPECT_EQ(fd.close(), 0);
  EXPECT_FALSE(is_open(raw));
  EXPECT_EQ(fd.get(), -1);
  EXPECT_EQ(fd.close(), 0);  // nothing held: nothing to close

  jtf::UniqueFd stale(raw);  // already closed behind the owner's back
  errno = 0;
  // The descriptor was already closed, so close() returns -1 with errno set to EBADF.
  EXPECT_EQ(stale.close(), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
