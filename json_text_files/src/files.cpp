// Whole-file reading and writing, folder creation and system error texts.

#include "json_text_files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "json_text_files/text.h"

namespace jtf {

namespace {

Unexpected<std::string> system_failure(int error_number) { return make_unexpected(system_error_text(error_number)); }

// Closes the descriptor on every road out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // A failed close can mean the bytes never reached the disk, so it is asked.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

Result<void, std::string> write_all(int fd, std::initializer_list<std::string_view> pieces) {
  for (std::string_view rest : pieces) {
    while (!rest.empty()) {
      const ssize_t written = ::write(fd, rest.data(), rest.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return system_failure(errno);
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  return {};
}

// Truncates and rewrites the file itself: for targets whose other hard links
// must keep seeing the new bytes, and for links that point nowhere yet.
Result<void, std::string> write_in_place(int folder_fd, const std::string& path, int extra_flags,
                                         std::initializer_list<std::string_view> pieces) {
  FileDescriptor fd(::openat(folder_fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | extra_flags, 0666));
  if (fd.get() < 0) return system_failure(errno);
  if (auto done = write_all(fd.get(), pieces); !done) return done;
  if (fd.close() != 0) return system_failure(errno);
  return {};
}

std::string temporary_name_beside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Short enough that a long target name still leaves room under NAME_MAX.
  const std::string tail = ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
  return folder + "." + name.substr(0, NAME_MAX > 64 ? NAME_MAX - 64 : 0) + tail;
}

// Writes the pieces to a new file beside the target and renames it over the
// target; both names are taken relative to folder_fd. A new file gets `mode`
// (less the umask); an existing one keeps its mode, set only once the
// temporary file is private to us. in_place_flags go to the direct write
// that stands in where the folder takes no new names.
Result<void, std::string> replace_through_temporary(int folder_fd, const std::string& target, bool existing,
                                                    mode_t mode, int in_place_flags,
                                                    std::initializer_list<std::string_view> pieces) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporary_name_beside(target);
    fd = ::openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existing ? 0600 : mode);
    if (fd < 0 && errno != EEXIST) {
      // A writable file in a folder that takes no new names can still be
      // rewritten where it stands, as a direct write would.
      if (existing && (errno == EACCES || errno == EPERM)) {
        return write_in_place(folder_fd, target, in_place_flags, pieces);
      }
      return system_failure(errno);
    }
  }
  if (fd < 0) return system_failure(EEXIST);
  FileDescriptor file(fd);
  const auto fail = [&](int error_number) {
    ::unlinkat(folder_fd, temporary.c_str(), 0);
    return system_failure(error_number);
  };
  if (existing && ::fchmod(file.get(), mode) != 0) return fail(errno);
  if (auto done = write_all(file.get(), pieces); !done) {
    ::unlinkat(folder_fd, temporary.c_str(), 0);
    return done;
  }
  if (::fsync(file.get()) != 0) return fail(errno);
  if (file.close() != 0) return fail(errno);
  if (::renameat(folder_fd, temporary.c_str(), folder_fd, target.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace

std::string system_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

bool metadata_readable(const std::string& path) {
  if (path_has_nul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string, std::string> read_file_bytes(const std::filesystem::path& path) {
  if (path_has_nul(path.native())) return make_unexpected(std::string(kNulInPathText));
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  return read_open_file_bytes(fd.get());
}

namespace {

// `info` describes the open file when its metadata could be read.
Result<std::string, std::string> read_described_file(int fd, const struct stat* info) {
  std::size_t capacity = 1 << 16;
  if (info != nullptr && S_ISREG(info->st_mode) && info->st_size > 0) {
    // One byte more than the size, so the read that meets the end needs no growth.
    capacity = static_cast<std::size_t>(info->st_size) + 1;
  }
  std::string content(capacity, '\0');
  std::size_t size = 0;
  // A folder opens fine on Linux; the first read then fails with EISDIR.
  for (;;) {
    if (size == content.size()) content.resize(content.size() * 2);
    const ssize_t got = ::read(fd, content.data() + size, content.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  content.resize(size);
  return content;
}

}  // namespace

Result<std::string, std::string> read_open_file_bytes(int fd) {
  struct stat info {};
  return read_described_file(fd, ::fstat(fd, &info) == 0 ? &info : nullptr);
}

namespace {

Result<std::string, std::string> utf8_only(Result<std::string, std::string> content) {
  if (!content) return content;
  if (!is_valid_utf8(*content)) return make_unexpected(std::string(kInvalidUtf8Text));
  return content;
}

}  // namespace

Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path) {
  return utf8_only(read_file_bytes(path));
}

Result<std::string, std::string> read_open_utf8_file(int fd) { return utf8_only(read_open_file_bytes(fd)); }

namespace {

// A folder keeps the failure its read would meet.
Result<void, std::string> regular_only(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return system_failure(EISDIR);
  return make_unexpected(std::string(kNotRegularFileText));
}

}  // namespace

Result<std::string, std::string> read_found_file_bytes(const std::filesystem::path& path) {
  if (path_has_nul(path.native())) return make_unexpected(std::string(kNulInPathText));
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  return read_open_found_file_bytes(fd.get());
}

Result<std::string, std::string> read_found_utf8_file(const std::filesystem::path& path) {
  return utf8_only(read_found_file_bytes(path));
}

Result<std::string, std::string> read_open_found_file_bytes(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return system_failure(errno);
  if (auto regular = regular_only(info); !regular) return make_unexpected(std::move(regular).error());
  return read_described_file(fd, &info);
}

Result<std::string, std::string> read_open_found_utf8_file(int fd) {
  return utf8_only(read_open_found_file_bytes(fd));
}

Result<void, std::string> write_whole_file(const std::string& path, std::initializer_list<std::string_view> pieces) {
  if (path_has_nul(path)) return make_unexpected(std::string(kNulInPathText));

  std::string target = path;
  mode_t mode = 0666;
  bool existing = false;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    existing = true;
    // A link is not replaced: the file it leads to is.
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
      char* resolved = ::realpath(path.c_str(), nullptr);
      if (resolved == nullptr) return system_failure(errno);
      target = resolved;
      std::free(resolved);
    }
    // Refused exactly as a direct write would be (a read-only file, a folder).
    {
      FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
      if (probe.get() < 0) return system_failure(errno);
    }
    if (!S_ISREG(info.st_mode) || info.st_nlink > 1) return write_in_place(AT_FDCWD, target, 0, pieces);
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return system_failure(errno);
  } else {
    struct stat link_info {};
    // A link that points nowhere yet: the direct write creates its target.
    if (::lstat(path.c_str(), &link_info) == 0) return write_in_place(AT_FDCWD, path, 0, pieces);
  }
  return replace_through_temporary(AT_FDCWD, target, existing, mode, 0, pieces);
}

Result<void, std::string> write_whole_file_at(int folder_fd, const std::string& name,
                                              std::initializer_list<std::string_view> pieces) {
  if (path_has_nul(name)) return make_unexpected(std::string(kNulInPathText));
  // Only an entry of this very folder: a longer path could lead elsewhere.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return system_failure(EINVAL);
  }
  mode_t mode = 0666;
  bool existing = false;
  struct stat info {};
  if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link found here is replaced, never followed (see the header).
    if (!S_ISLNK(info.st_mode)) {
      existing = true;
      {
        FileDescriptor probe(::openat(folder_fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (probe.get() < 0) return system_failure(errno);
      }
      if (!S_ISREG(info.st_mode) || info.st_nlink > 1) return write_in_place(folder_fd, name, O_NOFOLLOW, pieces);
      mode = info.st_mode & 07777;
    }
  } else if (errno != ENOENT) {
    return system_failure(errno);
  }
  return replace_through_temporary(folder_fd, name, existing, mode, O_NOFOLLOW, pieces);
}

Result<void, std::string> create_folders(const std::string& path) {
  // The empty folder is the current one, which exists.
  if (path.empty()) return {};
  if (path_has_nul(path)) return make_unexpected(std::string(kNulInPathText));
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path), error);
  if (error) return system_failure(error.value());
  return {};
}

}  // namespace jtf
