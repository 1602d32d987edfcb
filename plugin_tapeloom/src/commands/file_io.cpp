#include "commands/file_io.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json_core/json.h"

namespace tapeloom {

std::string system_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return jsoncore::system_error_text(error.value());
  }
  return error.message();
}

bool metadata_readable(const std::string& path) {
  if (jsoncore::path_has_nul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool folder_has_entry(const std::string& folder, std::string_view entry) {
  if (jsoncore::path_has_nul(folder) || jsoncore::path_has_nul(entry)) return false;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  std::string entry_path = folder;
  if (!entry_path.empty() && entry_path.back() != '/') entry_path.push_back('/');
  entry_path.append(entry);
  return ::lstat(entry_path.c_str(), &info) == 0;
}

IoOutcome create_folders(const std::string& path) {
  // The empty folder is the current one, which exists.
  if (path.empty()) return {};
  if (jsoncore::path_has_nul(path)) return jsoncore::make_unexpected(std::string(jsoncore::kNulInPathText));
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return jsoncore::make_unexpected(system_error_text(error));
  return {};
}

IoOutcome write_whole_file(const std::string& path, std::string_view bytes) {
  if (jsoncore::path_has_nul(path)) return jsoncore::make_unexpected(std::string(jsoncore::kNulInPathText));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return jsoncore::make_unexpected(jsoncore::system_error_text(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error_number = errno;
      ::close(fd);
      return jsoncore::make_unexpected(jsoncore::system_error_text(error_number));
    }
    written += static_cast<std::size_t>(n);
  }
  // A failed close can mean the bytes never reached the disk.
  if (::close(fd) != 0) return jsoncore::make_unexpected(jsoncore::system_error_text(errno));
  return {};
}

}  // namespace tapeloom
