/*
 * Tests whether a path is an existing folder holding an entry of a given name; a path with a NUL
 * byte never matches.
 */
#include "commands/file_io.h"

#include <sys/stat.h>

#include "json_text_files/files.h"
#include "json_text_files/paths.h"

namespace tapeloom {

bool folder_has_entry(const std::string& folder, std::string_view entry) {
  if (jtf::path_has_nul(folder) || jtf::path_has_nul(entry)) return false;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  const std::string entry_path = jtf::path_join(folder, entry);
  // lstat counts a symbolic link as an entry even when its target is missing.
  return ::lstat(entry_path.c_str(), &info) == 0;
}

}  // namespace tapeloom
