// The new file made beside a target: anonymous where the filesystem offers
// one, else under a hidden name that a signal removes.

#include "files_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace jtf::detail {

std::string hidden_name_beside(std::string_view name, std::string_view tag) {
  static std::atomic<unsigned> counter{0};
  // Short enough that a long target name still leaves room under NAME_MAX.
  std::string hidden = ".";
  hidden += name.substr(0, NAME_MAX > 64 ? NAME_MAX - 64 : 0);
  hidden += '.';
  hidden += tag;
  hidden += std::to_string(::getpid());
  hidden += '.';
  hidden += std::to_string(counter++);
  return hidden;
}

// Anonymous files can be given a name by the descriptor (AT_EMPTY_PATH, for
// the privileged) or through /proc; where neither can work they are not used.
bool anonymous_files_can_be_named() {
  static const bool can = ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

int link_anonymous(int fd, int folder_fd, const char* name) {
  if (::linkat(fd, "", folder_fd, name, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
  char by_descriptor[32];
  std::snprintf(by_descriptor, sizeof by_descriptor, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, by_descriptor, folder_fd, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

}  // namespace jtf::detail
