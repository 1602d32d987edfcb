#include <exception>
#include <utility>

#include "commands/file_io.h"
#include "commands/step_files.h"
#include "commands/story_format.h"
#include "commands/story_paths.h"
#include "json_text_files/files.h"
#include "json_text_files/paths.h"

namespace tapeloom {

using jtf::Json;

namespace {

std::string_view text_member_or(const Json& step, std::string_view key, std::string_view fallback) {
  if (!step.is_object()) return fallback;
  const auto found = step.find(key);
  if (found == step.end() || !found->is_string()) return fallback;
  return found->get_ref<const std::string&>();
}

// Moves one step text out into its file and names the file in the step. A step
// whose text is absent or not a text keeps its keys as they are: naming a file
// that was never written would make the bundle unreadable.
PluginOutcome<void> store_step_text(const std::string& root, Json& step, std::string_view content_key,
                                    std::string_view file_key, const std::string& relative) {
  const auto content = step.find(content_key);
  if (content == step.end() || !content->is_string()) return {};
  const std::string joined = jtf::path_join(root, relative);
  if (auto written = jtf::write_whole_file(joined, {content->get_ref<const std::string&>()}); !written) {
    return jtf::make_unexpected(write_error(joined, written.error()));
  }
  step.erase(content);
  step[std::string(file_key)] = relative;
  return {};
}

// The writer's error text on failure.
jtf::Result<std::string, std::string> serialize(const Json& document) {
  try {
    return jtf::write_pretty(document);
  } catch (const std::exception& error) {
    return jtf::make_unexpected(std::string(error.what()));
  }
}

PluginOutcome<void> write_bundle(const std::string& path, Json manifest) {
  const StoryPaths paths = story_paths(path);
  if (auto created = jtf::create_folders(paths.root); !created) {
    return jtf::make_unexpected(PluginError{QV_ERROR_OTHER, "create dir " + paths.root + ": " + created.error()});
  }
  const std::string steps_folder = jtf::path_join(paths.root, kStepsFolder);
  if (auto created = jtf::create_folders(steps_folder); !created) {
    return jtf::make_unexpected(
        PluginError{QV_ERROR_OTHER, "create dir " + steps_folder + ": " + created.error()});
  }
  if (manifest.is_object()) {
    const auto steps = manifest.find("steps");
    if (steps != manifest.end() && steps->is_array()) {
      std::size_t position = 0;
      for (Json& step : *steps) {
        const std::string number = step_number(++position);
        // Only an object can carry a text; any other element stays as it is.
        if (!step.is_object()) continue;
        const std::string id(text_member_or(step, "id", "s" + number));
        const std::string type(text_member_or(step, "type", "note"));
        if (auto stored = store_step_text(paths.root, step, "content", "file",
                                          step_file_path(number, id, type, false));
            !stored) {
          return jtf::make_unexpected(std::move(stored).error());
        }
        // A `content` that is not a text is dropped from the manifest all the same.
        step.erase("content");
        if (auto stored = store_step_text(paths.root, step, "contentBefore", "fileBefore",
                                          step_file_path(number, id, type, true));
            !stored) {
          return jtf::make_unexpected(std::move(stored).error());
        }
      }
    }
  }
  auto text = serialize(manifest);
  if (!text) return jtf::make_unexpected(manifest_serialize_error(text.error()));
  if (auto written = jtf::write_whole_file(paths.manifest, {*text}); !written) {
    return jtf::make_unexpected(write_error(paths.manifest, written.error()));
  }
  return {};
}

PluginOutcome<void> write_plain(const std::string& path, const Json& story) {
  auto text = serialize(story);
  if (!text) {
    return jtf::make_unexpected(PluginError{QV_ERROR_OTHER, "failed to serialize story: " + text.error()});
  }
  if (auto written = jtf::write_whole_file(path, {*text}); !written) {
    return jtf::make_unexpected(write_error(path, written.error()));
  }
  return {};
}

}  // namespace

PluginError write_error(std::string_view path, std::string_view system_error) {
  return PluginError{QV_ERROR_OTHER, "write " + std::string(path) + ": " + std::string(system_error)};
}

PluginError manifest_serialize_error(std::string_view writer_error) {
  return PluginError{QV_ERROR_OTHER, "failed to serialize manifest: " + std::string(writer_error)};
}

PluginOutcome<void> write_story(const std::string& path, Json story) {
  return is_story_path(path) ? write_bundle(path, std::move(story)) : write_plain(path, story);
}

}  // namespace tapeloom
