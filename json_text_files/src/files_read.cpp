// Whole-file reading, folder creation and the system's error texts.

#include "files_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "json_text_files/text.h"

namespace jtf {

using detail::system_failure;

// Appends the number to the system's message, so error number 13 gives that message followed by
// "(os error 13)".
std::string system_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

bool metadata_readable(const std::string& path) {
  // A path holding a NUL would be cut short at the NUL by the C call, so it counts as unreadable.
  if (path_has_nul(path)) return false;
  struct stat info {};
  // The call follows symbolic links, so a link to a missing target reports false.
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string, std::string> read_file_bytes(const std::filesystem::path& path) {
  if (path_has_nul(path.native())) return make_unexpected(std::string(kNulInPathText));
  // UniqueFd closes the descriptor on every return, and O_CLOEXEC keeps it out of programs started
  // by other threads.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  return read_open_file_bytes(fd.get());
}

namespace {

// `info` describes the open file when its metadata could be read.
Result<std::string, std::string> read_described_file(int fd, const struct stat* info) {
  // The 64 KiB default applies when the size is unknown, zero (as some special files report) or
  // not a regular file's.
  std::size_t capacity = 1 << 16;
  if (info != nullptr && S_ISREG(info->st_mode) && info->st_size > 0) {
    // One byte more than the size, so the read that meets the end needs no growth.
    capacity = static_cast<std::size_t>(info->st_size) + 1;
  }
  std::string content(capacity, '\0');
  std::size_t size = 0;
  // A folder opens fine on Linux; the first read then fails with EISDIR.
  for (;;) {
    // Doubling handles a file that grew after fstat; a 100-byte file gets capacity 101, and its
    // final empty read still finds a free byte.
    if (size == content.size()) content.resize(content.size() * 2);
    const ssize_t got = ::read(fd, content.data() + size, content.size() - size);
    if (got < 0) {
      // An interrupted read is retried, not reported.
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  // Drops the unused tail, so the result holds exactly the bytes read.
  content.resize(size);
  return content;
}

}  // namespace

Result<std::string, std::string> read_open_file_bytes(int fd) {
  struct stat info {};
  // A failed fstat is not an error here; the read proceeds with the default capacity.
  return read_described_file(fd, ::fstat(fd, &info) == 0 ? &info : nullptr);
}

namespace {

Result<std::string, std::string> utf8_only(Result<std::string, std::string> content) {
  // A read failure passes through unchanged, and only read text is checked.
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
  // A folder gets the same EISDIR text that reading it would give.
  if (S_ISDIR(info.st_mode)) return system_failure(EISDIR);
  return make_unexpected(std::string(kNotRegularFileText));
}

}  // namespace

Result<std::string, std::string> read_found_file_bytes(const std::filesystem::path& path) {
  if (path_has_nul(path.native())) return make_unexpected(std::string(kNulInPathText));
  // O_NONBLOCK keeps opening a FIFO from waiting for a writer; regular_only then rejects it before
  // any read.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  return read_open_found_file_bytes(fd.get());
}

Result<std::string, std::string> read_found_utf8_file(const std::filesystem::path& path) {
  return utf8_only(read_found_file_bytes(path));
}

Result<std::string, std::string> read_open_found_file_bytes(int fd) {
  struct stat info {};
  // Unlike read_open_file_bytes, a failed fstat is an error here, because the file type must be
  // known.
  if (::fstat(fd, &info) != 0) return system_failure(errno);
  if (auto regular = regular_only(info); !regular) return make_unexpected(std::move(regular).error());
  return read_described_file(fd, &info);
}

Result<std::string, std::string> read_open_found_utf8_file(int fd) {
  return utf8_only(read_open_found_file_bytes(fd));
}

Result<void, std::string> create_folders(const std::string& path) {
  // The empty folder is the current one, which exists.
  if (path.empty()) return {};
  if (path_has_nul(path)) return make_unexpected(std::string(kNulInPathText));
  std::error_code error;
  // The error_code form reports failure instead of throwing, and a folder that already exists is
  // not an error.
  std::filesystem::create_directories(std::filesystem::path(path), error);
  if (error) return system_failure(error.value());
  return {};
}

}  // namespace jtf
