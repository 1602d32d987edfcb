#include "commands/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <deque>
#include <vector>

#include "json_text_files/files.h"

namespace tapeloom {

namespace {

// As many links as the kernel follows in one resolution before it gives up.
constexpr int kMaxLinks = 40;

std::atomic<bool> kernel_lacks_openat2{false};

jtf::Unexpected<int> failure(int error_number) { return jtf::make_unexpected(error_number); }

FdOutcome open_with_openat2(int root_fd, const std::string& relative, int flags) {
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // EAGAIN: a rename elsewhere raced with a ".." step; the call asks to be repeated.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const long fd = ::syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return jtf::UniqueFd(static_cast<int>(fd));
    if (errno != EAGAIN && errno != EINTR) return failure(errno);
  }
  return failure(EAGAIN);
}

std::deque<std::string> components_of(std::string_view path) {
  std::deque<std::string> parts;
  while (true) {
    const auto slash = path.find('/');
    parts.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

jtf::Result<std::string, int> link_text(int folder_fd, const char* name) {
  char target[PATH_MAX];
  const ssize_t length = ::readlinkat(folder_fd, name, target, sizeof target);
  if (length < 0) return failure(errno);
  if (static_cast<std::size_t>(length) == sizeof target) return failure(ENAMETOOLONG);
  if (length == 0) return failure(ENOENT);
  return std::string(target, static_cast<std::size_t>(length));
}

// Every entry is opened relative to a folder we already hold and never through
// a link: a link's text is read and resolved here, and ".." steps back through
// the folders we came down, so the walk cannot climb above the root.
FdOutcome open_by_walking(int root_fd, std::string_view relative, int flags) {
  std::deque<std::string> rest = components_of(relative);
  std::vector<jtf::UniqueFd> descent;
  int links = 0;
  const auto current = [&] { return descent.empty() ? root_fd : descent.back().get(); };
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (descent.empty()) return failure(kLeavesFolder);
      descent.pop_back();
      continue;
    }
    jtf::UniqueFd entry(::openat(current(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.get() < 0) return failure(errno);
    struct stat info {};
    if (::fstat(entry.get(), &info) != 0) return failure(errno);
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) return failure(ELOOP);
      auto text = link_text(entry.get(), "");
      if (!text) return failure(text.error());
      if (text->starts_with('/')) return failure(kLeavesFolder);
      auto parts = components_of(*text);
      rest.insert(rest.begin(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
      continue;
    }
    if (rest.empty()) {
      if (flags & O_PATH) {
        if ((flags & O_DIRECTORY) && !S_ISDIR(info.st_mode)) return failure(ENOTDIR);
        return entry;
      }
      // O_NOFOLLOW: had the entry become a link since we looked, this fails.
      jtf::UniqueFd opened(::openat(current(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
      if (opened.get() < 0) return failure(errno);
      return opened;
    }
    if (!S_ISDIR(info.st_mode)) return failure(ENOTDIR);
    descent.push_back(std::move(entry));
  }
  // The path ended in a folder ("", ".", "a/..", "a/").
  jtf::UniqueFd opened(::openat(current(), ".", flags | O_CLOEXEC));
  if (opened.get() < 0) return failure(errno);
  return opened;
}

}  // namespace

FdOutcome open_folder(const std::string& path) {
  if (jtf::path_has_nul(path)) return failure(EINVAL);
  jtf::UniqueFd fd(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return failure(errno);
  return fd;
}

FdOutcome open_beneath(int root_fd, std::string_view relative, int flags, Resolution how) {
  if (relative.starts_with('/')) return failure(kLeavesFolder);
  // The empty path names the folder itself, as it does when joined to the folder's path.
  const std::string path = relative.empty() ? std::string(".") : std::string(relative);
  if (how == Resolution::best && !kernel_lacks_openat2.load(std::memory_order_relaxed)) {
    auto opened = open_with_openat2(root_fd, path, flags);
    if (opened || (opened.error() != ENOSYS && opened.error() != EPERM)) return opened;
    // ENOSYS: an older kernel. EPERM: a sandbox that refuses the call outright;
    // the walk meets a real permission failure again on its own.
    if (opened.error() == ENOSYS) kernel_lacks_openat2.store(true, std::memory_order_relaxed);
  }
  return open_by_walking(root_fd, path, flags);
}

jtf::Result<WriteTarget, int> resolve_write_target(int root_fd, std::string_view relative, Resolution how) {
  if (relative.starts_with('/')) return failure(kLeavesFolder);
  std::string path(relative);
  for (int links = 0;; ++links) {
    const auto slash = path.rfind('/');
    const std::string folder_path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return failure(EISDIR);
    auto folder = open_beneath(root_fd, folder_path, O_PATH | O_DIRECTORY, how);
    if (!folder) return failure(folder.error());
    struct stat info {};
    // Whatever else stops us here, the write meets it and reports it.
    if (::fstatat(folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) {
      return WriteTarget{std::move(*folder), std::move(name)};
    }
    if (links == kMaxLinks) return failure(ELOOP);
    auto text = link_text(folder->get(), name.c_str());
    if (!text) return failure(text.error());
    if (text->starts_with('/')) return failure(kLeavesFolder);
    // The link's text is read from the folder that holds the link; the kernel,
    // or the walk, resolves the joined path beneath the root again.
    path = folder_path + "/" + *text;
  }
}

}  // namespace tapeloom
