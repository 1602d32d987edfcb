#include "node_catalog/source_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fmt/core.h>

#include "json_text_files/files.h"
#include "json_text_files/paths.h"

namespace kesto {

namespace {

struct FolderIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderIdentity&) const = default;
};

class DirectoryListing {
 public:
  explicit DirectoryListing(DIR* dir) : dir_(dir) {}
  ~DirectoryListing() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

class SourceWalk {
 public:
  explicit SourceWalk(std::vector<std::string>& paths) : paths_(paths) {}

  ToolResult<void> walk(const std::string& folder) {
    DirectoryListing listing(jtf::path_has_nul(folder) ? nullptr : ::opendir(folder.c_str()));
    if (listing.get() == nullptr) {
      const int error_number = jtf::path_has_nul(folder) ? ENOENT : errno;
      return tool_error(ToolError::io(fmt::format("read dir '{}': {}", folder, jtf::system_error_text(error_number))));
    }
    // The folder as opened, so that a link that leads back here is known again.
    struct stat own {};
    if (::fstat(::dirfd(listing.get()), &own) != 0) {
      return tool_error(ToolError::io(fmt::format("read dir '{}': {}", folder, jtf::system_error_text(errno))));
    }
    walk_path_.push_back({own.st_dev, own.st_ino});
    auto done = walk_entries(folder, listing.get());
    walk_path_.pop_back();
    return done;
  }

 private:
  ToolResult<void> walk_entries(const std::string& folder, DIR* dir) {
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) {
          return tool_error(ToolError::io(fmt::format("read dir entry: {}", jtf::system_error_text(errno))));
        }
        return {};
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = jtf::path_join(folder, name);

      // A plain file as listed is no link and no folder, so asking its
      // metadata could only say the same; every other entry (links above all)
      // is judged by the metadata of what it leads to.
      struct stat info {};
      if (entry->d_type != DT_REG && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        const FolderIdentity identity{info.st_dev, info.st_ino};
        if (std::find(walk_path_.begin(), walk_path_.end(), identity) != walk_path_.end()) continue;
        if (auto done = walk(path); !done) return done;
        continue;
      }
      // A path whose metadata cannot be read (a dangling link) counts as a file.
      if (has_source_extension(name)) paths_.push_back(std::move(path));
    }
  }

  std::vector<std::string>& paths_;
  std::vector<FolderIdentity> walk_path_;
};

}  // namespace

bool has_source_extension(std::string_view name) {
  const auto extension = jtf::path_extension(name);
  return extension && (*extension == "h" || *extension == "cc" || *extension == "cpp" || *extension == "hpp");
}

ToolResult<void> collect_editor_source_files(const std::string& folder, std::vector<std::string>& paths) {
  std::vector<std::string> found;
  SourceWalk walk(found);
  if (auto done = walk.walk(folder); !done) return done;
  if (paths.empty()) {
    paths = std::move(found);
  } else {
    paths.insert(paths.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return {};
}

}  // namespace kesto
