#pragma once
// How a path is recognised as a story bundle, and where a bundle keeps its
// manifest. These look at the path's text, except the folder test of
// is_story_path.

#include <optional>
#include <string>
#include <string_view>

namespace tapeloom {

inline constexpr std::string_view kManifestName = "story.json";
inline constexpr std::string_view kBundleExtension = "replay";

// The last component of a path; trailing separators and "." components do not
// count. None for an empty path, the root, "." or "..".
std::optional<std::string_view> file_name(std::string_view path);
// The file name without its last extension (a leading dot starts no extension).
std::optional<std::string_view> file_stem(std::string_view path);
// The text after the last "." of a file name, unless that "." is its first character.
std::optional<std::string_view> extension(std::string_view name);

// The two parts joined with the platform's separator; an empty base is the current folder.
std::string join_path(std::string_view base, std::string_view rest);

struct StoryPaths {
  std::string root;      // the bundle folder; empty for the current folder
  std::string manifest;  // the bundle's story.json
};

bool is_story_path(const std::string& path);
StoryPaths story_paths(std::string_view path);

}  // namespace tapeloom
