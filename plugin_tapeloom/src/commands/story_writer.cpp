#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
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

std::string_view text_member_or(const Json& step, std::string_view key, std::string_view fallback) {
  if (!step.is_object()) return fallback;
  const auto found = step.find(key);
  if (found == step.end() || !found->is_string()) return fallback;
  return found->get_ref<const std::string&>();
}

// The refusal of a bundle path that would lead out of the bundle folder.
PluginError write_refused(std::string_view path, std::string_view reason) {
  return PluginError{QV_ERROR_OTHER, "failed to write " + std::string(path) + ": " + std::string(reason)};
}

// Writes a file at a path relative to the bundle folder, as part of the save's
// batch. The path is resolved beneath the folder first, so that a link placed
// in the bundle cannot have a file outside it truncated or replaced; `shown` is
// how the path appears in the error.
PluginOutcome<void> write_beneath(jtf::WholeFileBatch& batch, int root_fd, std::string_view relative,
                                  std::string_view shown, std::string_view leaving_reason, std::string_view text) {
  auto target = resolve_write_target(root_fd, relative);
  if (!target) {
    if (target.error() == kLeavesFolder) return jtf::make_unexpected(write_refused(shown, leaving_reason));
    return jtf::make_unexpected(write_error(shown, jtf::system_error_text(target.error())));
  }
  // The bundle, not the user, put whatever stands at this name: a FIFO there
  // would hold the write until someone read it, a device would take the bytes.
  struct stat info {};
  if (::fstatat(target->folder.get(), target->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return jtf::make_unexpected(write_error(shown, jtf::kNotRegularFileText));
  }
  if (auto written = batch.add(target->folder.get(), target->name, {text}); !written) {
    return jtf::make_unexpected(write_error(shown, written.error()));
  }
  return {};
}

// Moves one step text out into its file and names the file in the step. A step
// whose text is absent or not a text keeps its keys as they are: naming a file
// that was never written would make the bundle unreadable.
PluginOutcome<void> store_step_text(jtf::WholeFileBatch& batch, const StoryPaths& paths, int root_fd, Json& step,
                                    std::string_view content_key, std::string_view file_key,
                                    const std::string& relative) {
  const auto content = step.find(content_key);
  if (content == step.end() || !content->is_string()) return {};
  const std::string joined = jtf::path_join(paths.root, relative);
  if (auto written =
          write_beneath(batch, root_fd, relative, joined, kStepFileLeaves, content->get_ref<const std::string&>());
      !written) {
    return written;
  }
  step.erase(content);
  step[std::string(file_key)] = relative;
  return {};
}

// Creates the steps folder in the bundle folder, where a link named "steps" may
// only lead to a folder inside the bundle; the folder is returned open.
PluginOutcome<jtf::UniqueFd> make_steps_folder(int root_fd, const std::string& shown) {
  const std::string name(kStepsFolder);
  if (::mkdirat(root_fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
    return jtf::make_unexpected(
        PluginError{QV_ERROR_OTHER, "create dir " + shown + ": " + jtf::system_error_text(errno)});
  }
  auto folder = open_beneath(root_fd, name, O_PATH | O_DIRECTORY);
  if (!folder) {
    if (folder.error() == kLeavesFolder) return jtf::make_unexpected(write_refused(shown, kStepsFolderLeaves));
    return jtf::make_unexpected(
        PluginError{QV_ERROR_OTHER, "create dir " + shown + ": " + jtf::system_error_text(folder.error())});
  }
  return std::move(*folder);
}

// The writer's error text on failure.
jtf::Result<std::string, std::string> serialize(const Json& document) {
  try {
    return jtf::write_pretty(document);
  } catch (const std::exception& error) {
    return jtf::make_unexpected(std::string(error.what()));
  }
}

// The step files and then the manifest go through one batch: every file's
// bytes are written first, one sync makes them durable (none when the bundle
// is new and nothing old can be lost), and only then do they take their
// names, the manifest last. So the old manifest and old step files are never
// lost and a manifest never names a step file that is not on disk. A save that
// fails part way still leaves the step files before the failure written and
// the old manifest as it was.
PluginOutcome<void> write_bundle(const std::string& path, Json manifest) {
  const StoryPaths paths = story_paths(path);
  const auto create_failure = [](const std::string& folder, std::string_view reason) {
    return jtf::make_unexpected(PluginError{QV_ERROR_OTHER, "create dir " + folder + ": " + std::string(reason)});
  };
  if (auto created = jtf::create_folders(paths.root); !created) return create_failure(paths.root, created.error());
  // The folder the caller named is opened once, links and all; everything in
  // it is reached from here.
  auto root = open_folder(paths.root);
  if (!root) return create_failure(paths.root, jtf::system_error_text(root.error()));
  auto steps_folder = make_steps_folder(root->get(), jtf::path_join(paths.root, kStepsFolder));
  if (!steps_folder) return jtf::make_unexpected(std::move(steps_folder.error()));
  // An earlier save killed outright (SIGKILL, a crash) may have left its
  // temporaries in the bundle, which nothing else would ever remove. Clearing
  // them is no part of this save: a folder that cannot be read for it is left
  // to the writes below to report.
  (void)jtf::remove_abandoned_temporaries(root->get());
  (void)jtf::remove_abandoned_temporaries(steps_folder->get());
  // A step file that already holds its text (a story saved again) is kept.
  jtf::WholeFileBatch batch(jtf::WholeFileBatch::Identical::kKept);
  // The files before a failure are written all the same (their failure, if
  // any, comes second to the one that stopped the save).
  const auto stop = [&batch](PluginOutcome<void> failure) {
    (void)batch.commit();
    return failure;
  };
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
        if (auto stored = store_step_text(batch, paths, root->get(), step, "content", "file",
                                          step_file_path(number, id, type, false));
            !stored) {
          return stop(std::move(stored));
        }
        // A `content` that is not a text is dropped from the manifest all the same.
        step.erase("content");
        if (auto stored = store_step_text(batch, paths, root->get(), step, "contentBefore", "fileBefore",
                                          step_file_path(number, id, type, true));
            !stored) {
          return stop(std::move(stored));
        }
      }
    }
  }
  auto text = serialize(manifest);
  if (!text) return stop(jtf::make_unexpected(manifest_serialize_error(text.error())));
  if (auto written = write_beneath(batch, root->get(), kManifestName, paths.manifest, kManifestLeaves, *text);
      !written) {
    return stop(std::move(written));
  }
  if (auto committed = batch.commit(); !committed) {
    return jtf::make_unexpected(write_error(paths.manifest, committed.error()));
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
