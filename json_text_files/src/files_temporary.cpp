// The new file made beside a target: anonymous where the filesystem offers
// one, else under a hidden name that a signal removes; and the clean-up of
// those that a program killed outright left behind.

#include "files_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <optional>

namespace jtf::detail {

// As long as a write of ours may leave its temporary unwritten: version
// control tools wait as long before they remove theirs.
constexpr std::time_t kAbandonedAfterSeconds = 60 * 60;

std::string hidden_name_beside(std::string_view name, std::string_view tag, pid_t pid) {
  static std::atomic<unsigned> counter{0};
  // Short enough that a long target name still leaves room under NAME_MAX.
  std::string hidden = ".";
  hidden += name.substr(0, NAME_MAX > 64 ? NAME_MAX - 64 : 0);
  hidden += '.';
  hidden += tag;
  hidden += std::to_string(pid);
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

namespace {

// The process of a name hidden_name_beside made with the tag "tmp":
// ".NAME.tmpPID.N", NAME not empty, PID and N decimal without a leading zero.
std::optional<pid_t> temporary_owner(std::string_view name) {
  const auto decimal_end = [](std::string_view text, std::size_t end) {
    std::size_t start = end;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    // A number is one digit, or several not starting with 0.
    if (start == end || (end - start > 1 && text[start] == '0')) return std::string_view::npos;
    return start;
  };
  if (name.size() < 2 || name.front() != '.') return std::nullopt;
  const std::size_t counter = decimal_end(name, name.size());
  if (counter == std::string_view::npos || counter == 0 || name[counter - 1] != '.') return std::nullopt;
  const std::size_t pid_start = decimal_end(name, counter - 1);
  if (pid_start == std::string_view::npos || counter - 1 - pid_start > 9) return std::nullopt;
  constexpr std::string_view kTag = ".tmp";
  // The tag, with at least one character of the target's name before it.
  if (pid_start < 1 + 1 + kTag.size() || name.substr(pid_start - kTag.size(), kTag.size()) != kTag) {
    return std::nullopt;
  }
  pid_t pid = 0;
  for (const char digit : name.substr(pid_start, counter - 1 - pid_start)) pid = pid * 10 + (digit - '0');
  if (pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

}  // namespace jtf::detail

namespace jtf {

Result<std::size_t, std::string> remove_abandoned_temporaries(int folder_fd) {
  // The folder may be open for its path only; its entries are read through a
  // descriptor of its own.
  const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return detail::system_failure(errno);
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(listing_fd);
    return detail::system_failure(error);
  }
  const std::time_t now = std::time(nullptr);
  std::size_t removed = 0;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    const auto owner = detail::temporary_owner(entry->d_name);
    // A process that runs (kill finds it, or refuses with EPERM as another
    // user's) may be writing the file now.
    if (!owner || ::kill(*owner, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    // A save in another PID namespace (a container) or on another machine
    // sharing the folder has a PID we cannot see: only a file nobody has
    // written for a while is taken to be abandoned.
    if (info.st_mtime > now - detail::kAbandonedAfterSeconds) continue;
    if (::unlinkat(folder_fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  if (error != 0) return detail::system_failure(error);
  return removed;
}

}  // namespace jtf
