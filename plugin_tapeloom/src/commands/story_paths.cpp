#include "commands/story_paths.h"

#include "commands/file_io.h"

namespace tapeloom {

namespace {

// The path without trailing separators and trailing "." components, so that
// "demo.replay/" and "demo.replay/." name the same thing as "demo.replay".
std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1) {
    if (path.back() == '/') {
      path.remove_suffix(1);
    } else if (path.ends_with("/.")) {
      path.remove_suffix(1);
    } else {
      break;
    }
  }
  return path;
}

}  // namespace

std::optional<std::string_view> file_name(std::string_view path) {
  path = without_trailing_separators(path);
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::optional<std::string_view> extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::string_view> file_stem(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

std::string join_path(std::string_view base, std::string_view rest) {
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined.append(rest);
  return joined;
}

bool is_story_path(const std::string& path) {
  if (const auto name = file_name(path)) {
    if (*name == kManifestName) return true;
    if (extension(*name) == kBundleExtension) return true;
  }
  return folder_has_entry(path, kManifestName);
}

StoryPaths story_paths(std::string_view path) {
  if (file_name(path) != kManifestName) return StoryPaths{std::string(path), join_path(path, kManifestName)};
  const std::string_view trimmed = without_trailing_separators(path);
  const auto slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return StoryPaths{std::string(), std::string(path)};
  std::string_view parent = trimmed.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  // "/story.json" lives in the root folder.
  if (parent.empty()) parent = "/";
  return StoryPaths{std::string(parent), std::string(path)};
}

}  // namespace tapeloom
