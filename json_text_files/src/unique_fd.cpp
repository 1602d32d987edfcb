/*
 * Closes an owned descriptor on move-assignment, destruction or close(), where a negative value
 * means none is owned.
 */
#include "json_text_files/unique_fd.h"

#include <unistd.h>

namespace jtf {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::close() { return fd_ < 0 ? 0 : ::close(release()); }

}  // namespace jtf
