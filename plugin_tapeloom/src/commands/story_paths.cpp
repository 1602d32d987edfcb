/*
 * Decides from the path's text, or else from a folder test, whether a path is a story bundle, and
 * splits it into folder and manifest.
 */
#include "commands/story_paths.h"

#include "commands/file_io.h"
#include "json_text_files/paths.h"

namespace tapeloom {

// A name of story.json or an extension of replay counts without touching the disk; any other path
// counts only as a folder that holds story.json.
bool is_story_path(const std::string& path) {
  if (const auto name = jtf::path_file_name(path)) {
    if (*name == kManifestName) return true;
    if (jtf::path_extension(*name) == kBundleExtension) return true;
  }
  return folder_has_entry(path, kManifestName);
}

StoryPaths story_paths(std::string_view path) {
  // Any other path is taken as the bundle folder itself: "x.replay" gives the manifest
  // "x.replay/story.json".
  if (jtf::path_file_name(path) != kManifestName) {
    return StoryPaths{std::string(path), jtf::path_join(path, kManifestName)};
  }
  // "story.json" alone lives in the current folder, "/story.json" in the root.
  return StoryPaths{std::string(jtf::path_parent(path).value_or("")), std::string(path)};
}

}  // namespace tapeloom
