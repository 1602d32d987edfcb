#include "commands/file_io.h"

#include <filesystem>

#include <sys/stat.h>

#include "json_text_files/json.h"
#include "json_text_files/files.h"

namespace tapeloom {

std::string system_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return jtf::system_error_text(error.value());
  }
  return error.message();
}

bool metadata_readable(const std::string& path) {
  if (jtf::path_has_nul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool folder_has_entry(const std::string& folder, std::string_view entry) {
  if (jtf::path_has_nul(folder) || jtf::path_has_nul(entry)) return false;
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
  if (jtf::path_has_nul(path)) return jtf::make_unexpected(std::string(jtf::kNulInPathText));
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return jtf::make_unexpected(system_error_text(error));
  return {};
}

}  // namespace tapeloom
