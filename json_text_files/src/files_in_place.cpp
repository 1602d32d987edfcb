// The rewrite of a file where it stands, for targets that cannot be replaced
// by a new file (see files.h).

#include "files_internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace jtf::detail {

namespace {

// Copies the first `size` bytes of one open file to the start of another; a
// source that turns out shorter ends the copy early.
int copy_bytes(int from, int to, off_t size) {
  off_t in = 0;
  off_t out = 0;
  bool in_kernel = true;
  std::string buffer;
  while (in < size) {
    if (in_kernel) {
      const ssize_t copied = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(size - in), 0);
      if (copied > 0) continue;
      if (copied == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
      in_kernel = false;
      buffer.resize(1 << 16);
    }
    const ssize_t got = ::pread(from, buffer.data(), std::min<off_t>(size - in, buffer.size()), in);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), out);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
      out += put;
    }
    in += got;
  }
  return 0;
}

int overwrite(int fd, const Content& content, off_t old_size) {
  const std::size_t size = content.size;
  const int error = hand_over(content, [fd](std::string_view rest, std::size_t at) {
    auto offset = static_cast<off_t>(at);
    while (!rest.empty()) {
      const ssize_t written = ::pwrite(fd, rest.data(), rest.size(), offset);
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
      offset += written;
    }
    return 0;
  });
  if (error != 0) return error;
  if (old_size > static_cast<off_t>(size) && ::ftruncate(fd, static_cast<off_t>(size)) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

}  // namespace

// Rewrites the open regular file where it stands (see the header): other hard
// links keep seeing it, and its owner, group and mode stay as they are.
Result<void, std::string> rewrite_in_place(int folder_fd, const std::string& name, UniqueFd& file,
                                           bool readable, const Content& content) {
  const std::size_t size = content.size;
  while (::flock(file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return system_failure(errno);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return system_failure(errno);
  const off_t old_size = info.st_size;
  if (exceeds_size_limit(std::max(size, static_cast<std::size_t>(old_size)))) return system_failure(EFBIG);
  // The space is reserved, not yet used: the size stays until the new bytes come.
  bool reserved = true;
  if (size > 0 && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
    if (errno != EOPNOTSUPP && errno != ENOSYS) return system_failure(errno);
    reserved = false;
  }
  std::optional<Temporary> copy;
  if (readable && old_size > 0) {
    auto made = Temporary::open(folder_fd, name, "old", 0600);
    if (made) {
      copy.emplace(std::move(*made));
      if (const int error = copy_bytes(file.get(), copy->fd(), old_size); error != 0) return system_failure(error);
      if (::fsync(copy->fd()) != 0) return system_failure(errno);
    } else if (!folder_takes_no_names(made.error())) {
      return system_failure(made.error());
    }
  }
  // Without a reservation, only a copy (or nothing old at all) can undo a
  // write that fails part way.
  if (!reserved && !copy && old_size > 0) return system_failure(EOPNOTSUPP);

  TerminationHeld held;
  if (copy) {
    if (const int error = copy->take_hidden_name(); error != 0) return system_failure(error);
    copy->unguard();
  }
  const int error = overwrite(file.get(), content, old_size);
  if (error != 0) {
    const bool restored = old_size == 0 ? ::ftruncate(file.get(), 0) == 0
                                        : copy && copy_bytes(copy->fd(), file.get(), old_size) == 0 &&
                                              ::ftruncate(file.get(), old_size) == 0 && ::fsync(file.get()) == 0;
    if (copy && !restored) copy->keep();
  }
  // The copy goes before the signals held come through.
  copy.reset();
  if (error != 0) return system_failure(error);
  return {};
}

}  // namespace jtf::detail
