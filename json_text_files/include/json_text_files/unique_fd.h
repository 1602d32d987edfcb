#pragma once
// The owner of an open file descriptor: closed when the owner goes, or earlier
// by close() where the caller must learn whether the close succeeded.

namespace jtf {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  // -1 when nothing is held.
  int get() const { return fd_; }
  // Hands the descriptor over; the owner holds nothing after.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // A failed close can mean the bytes never reached the disk, so writers ask:
  // 0 (also when nothing was held) or -1 with errno set. The owner holds
  // nothing after, whatever the outcome.
  int close();

 private:
  int fd_ = -1;
};

}  // namespace jtf
