/*
 * Carries out the four commands the plug-in registers with the host. required_path checks the
 * arguments first, then the story file is read or written through read_story or write_story. Only
 * after the file step succeeds is a row stamped and put into the recents table. A failed recents
 * write still fails the command, even though the file step has already happened. list_recents and
 * remove_recent only touch that table.
 */
#include "commands/commands.h"

#include <optional>
#include <utility>

#include "commands/recents.h"
#include "commands/story_format.h"
#include "commands/story_paths.h"
#include "json_text_files/json.h"
#include "json_text_files/text.h"
#include "json_text_files/paths.h"

namespace tapeloom {

using jtf::Json;

namespace {

// Used for a path, story or id that is absent, not text, or blank, so callers cannot tell these
// cases apart.
PluginError missing_field(std::string_view name) {
  return PluginError{QV_ERROR_OTHER, "missing required field: " + std::string(name)};
}

// A member of another type than text counts as missing.
const std::string* text_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

// The title falls back first to the story's own title text, then to the stem jtf::path_stem gives
// for the path, then to "Untitled".
std::string title_or_file_stem(const Json& story, std::string_view path) {
  if (const auto* title = text_member(story, "title")) return *title;
  // The host's texts are UTF-8 by contract, but a stem that is not cannot become a title.
  if (const auto stem = jtf::path_stem(path); stem && jtf::is_valid_utf8(*stem)) return std::string(*stem);
  return "Untitled";
}

// Stories without an id text get one built from the current second, so the recents row still has a
// key.
std::string id_or_new(const Json& story) {
  if (const auto* id = text_member(story, "id")) return *id;
  return new_story_id();
}

// The caller's opened_at is always overwritten here with the current Unix seconds as decimal text.
PluginOutcome<void> record_recent(const HostContext& host, RecentEntry entry) {
  entry.opened_at = std::to_string(unix_seconds_now());
  return host.database().execute(record_recent_sql(entry));
}

}  // namespace

// A value of "  a.json " comes back as "a.json", and one made only of white space trims to empty
// and fails like a missing path.
PluginOutcome<std::string> required_path(const Json& args) {
  const auto* path = text_member(args, "path");
  if (path == nullptr) return jtf::make_unexpected(missing_field("path"));
  const std::string_view trimmed = jtf::trim_unicode_whitespace(*path);
  if (trimmed.empty()) return jtf::make_unexpected(missing_field("path"));
  return std::string(trimmed);
}

PluginOutcome<Json> list_recents(const Json& /*args*/, const HostContext& host) {
  auto rows = host.database().query(list_recents_sql());
  if (!rows) return jtf::make_unexpected(std::move(rows).error());
  return rows_to_json(std::move(*rows));
}

// The story is returned only once its recents row is stored, so a read that succeeds can still
// fail the command.
PluginOutcome<Json> load_story(const Json& args, const HostContext& host) {
  auto path = required_path(args);
  if (!path) return jtf::make_unexpected(std::move(path).error());
  auto story = read_story(*path);
  if (!story) return jtf::make_unexpected(std::move(story).error());
  // The title may come from the file stem, unlike save_story, which never uses the stem.
  RecentEntry entry{id_or_new(*story), *path, title_or_file_stem(*story, *path), {}};
  if (auto recorded = record_recent(host, std::move(entry)); !recorded) {
    return jtf::make_unexpected(std::move(recorded).error());
  }
  return std::move(*story);
}

// The recents entry is built before write_story takes the story member over, because its id and
// title cannot be read afterwards.
PluginOutcome<Json> save_story(Json args, const HostContext& host) {
  auto path = required_path(args);
  if (!path) return jtf::make_unexpected(std::move(path).error());
  const auto story = args.find("story");
  if (story == args.end()) return jtf::make_unexpected(missing_field("story"));
  // Title and id as the argument holds them; neither fallback goes into the files.
  const auto* title = text_member(*story, "title");
  // Here a missing title becomes "Untitled", with no file-stem step.
  RecentEntry entry{id_or_new(*story), *path, title != nullptr ? *title : "Untitled", {}};
  if (auto written = write_story(*path, std::move(*story)); !written) {
    return jtf::make_unexpected(std::move(written).error());
  }
  // If this fails, the story files are already on disk, yet the command still reports failure.
  if (auto recorded = record_recent(host, std::move(entry)); !recorded) {
    return jtf::make_unexpected(std::move(recorded).error());
  }
  // The reply echoes the trimmed path, not the raw argument.
  return Json{{"ok", true}, {"path", std::move(*path)}};
}

// The id must be a non-empty text; an id that matches no row is not treated specially here.
PluginOutcome<Json> remove_recent(const Json& args, const HostContext& host) {
  const auto* id = text_member(args, "id");
  if (id == nullptr || id->empty()) return jtf::make_unexpected(missing_field("id"));
  if (auto removed = host.database().execute(remove_recent_sql(*id)); !removed) {
    return jtf::make_unexpected(std::move(removed).error());
  }
  return Json{{"ok", true}};
}

}  // namespace tapeloom
