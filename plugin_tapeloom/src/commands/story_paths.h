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

struct StoryPaths {
  std::string root;      // the bundle folder; empty for the current folder
  std::string manifest;  // the bundle's story.json
};

bool is_story_path(const std::string& path);
StoryPaths story_paths(std::string_view path);

}  // namespace tapeloom
