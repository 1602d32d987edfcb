#include <fcntl.h>

#include <utility>

#include "commands/beneath.h"
#include "commands/file_io.h"
#include "commands/step_files.h"
#include "commands/story_format.h"
#include "commands/story_paths.h"
#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/paths.h"

namespace tapeloom {

using jtf::Json;

namespace {

PluginError read_failure(std::string_view path, std::string_view reason) {
  return PluginError{QV_ERROR_OTHER, "failed to read " + std::string(path) + ": " + std::string(reason)};
}

PluginOutcome<std::string> read_text(const std::string& path) {
  auto text = jtf::read_utf8_file(path);
  if (!text) return jtf::make_unexpected(read_failure(path, text.error()));
  return std::move(*text);
}

// Reads the file at a path relative to the bundle folder, resolved beneath it;
// `shown` is how the path appears in the error. The bundle, not the user, names
// the file, so only a regular file is read: the open does not wait on a FIFO,
// and anything but a regular file is refused once open.
PluginOutcome<std::string> read_text_beneath(int root_fd, std::string_view relative, std::string_view shown,
                                             std::string_view leaving_reason) {
  if (jtf::path_has_nul(relative)) return jtf::make_unexpected(read_failure(shown, jtf::kNulInPathText));
  auto file = open_beneath(root_fd, relative, O_RDONLY | O_NONBLOCK);
  if (!file) {
    const int error = file.error();
    return jtf::make_unexpected(
        read_failure(shown, error == kLeavesFolder ? std::string(leaving_reason) : jtf::system_error_text(error)));
  }
  auto text = jtf::read_open_found_utf8_file(file->get());
  if (!text) return jtf::make_unexpected(read_failure(shown, text.error()));
  return std::move(*text);
}

// Loads the text that `file_key` names into `content_key`, when the step names one.
PluginOutcome<void> load_step_text(const StoryPaths& paths, int root_fd, Json& step, std::string_view file_key,
                                   std::string_view content_key) {
  const auto named = step.find(file_key);
  if (named == step.end() || !named->is_string()) return {};
  const auto& relative = named->get_ref<const std::string&>();
  const std::string joined = jtf::path_join(paths.root, relative);
  // A manifest is outside input: it must not make us read beyond its bundle.
  // The text check keeps ".." out even where it would stay inside; links are
  // left to the resolution beneath the folder.
  if (!stays_inside_bundle(relative)) return jtf::make_unexpected(read_failure(joined, kStepFileLeaves));
  auto text = read_text_beneath(root_fd, relative, joined, kStepFileLeaves);
  if (!text) return jtf::make_unexpected(std::move(text).error());
  step[std::string(content_key)] = std::move(*text);
  return {};
}

PluginOutcome<Json> read_bundle(const std::string& path) {
  const StoryPaths paths = story_paths(path);
  const auto not_found = [&] {
    return jtf::make_unexpected(PluginError{QV_ERROR_NOT_FOUND, "story.json not found in " + paths.root});
  };
  auto root = open_folder(paths.root);
  if (!root) return not_found();
  // Whether the manifest exists is asked apart from reading it, so that one that
  // exists but cannot be read fails as a read.
  if (auto found = open_beneath(root->get(), kManifestName, O_PATH); !found) {
    if (found.error() == kLeavesFolder) return jtf::make_unexpected(read_failure(paths.manifest, kManifestLeaves));
    return not_found();
  }
  auto text = read_text_beneath(root->get(), kManifestName, paths.manifest, kManifestLeaves);
  if (!text) return jtf::make_unexpected(std::move(text).error());
  auto parsed = jtf::parse_json(*text);
  if (!parsed) {
    return jtf::make_unexpected(PluginError{QV_ERROR_OTHER, "invalid story.json: " + parsed.error().display()});
  }
  Json document = std::move(*parsed);
  if (!document.is_object()) return document;
  const auto steps = document.find("steps");
  if (steps == document.end() || !steps->is_array()) return document;
  for (Json& step : *steps) {
    if (!step.is_object()) continue;
    if (auto loaded = load_step_text(paths, root->get(), step, "file", "content"); !loaded) {
      return jtf::make_unexpected(std::move(loaded).error());
    }
    if (auto loaded = load_step_text(paths, root->get(), step, "fileBefore", "contentBefore"); !loaded) {
      return jtf::make_unexpected(std::move(loaded).error());
    }
  }
  return document;
}

PluginOutcome<Json> read_plain(const std::string& path) {
  auto text = read_text(path);
  if (!text) return jtf::make_unexpected(std::move(text).error());
  auto parsed = jtf::parse_json(*text);
  if (!parsed) {
    return jtf::make_unexpected(PluginError{QV_ERROR_OTHER, "invalid JSON: " + parsed.error().display()});
  }
  return std::move(*parsed);
}

}  // namespace

PluginOutcome<Json> read_story(const std::string& path) {
  if (!jtf::metadata_readable(path)) {
    return jtf::make_unexpected(PluginError{QV_ERROR_NOT_FOUND, "path not found: " + path});
  }
  return is_story_path(path) ? read_bundle(path) : read_plain(path);
}

}  // namespace tapeloom
