#pragma once
// Story documents on disk: a bundle folder (story.json plus one file per step
// text under steps/) or one plain JSON file with every text inline.

#include <string>
#include <string_view>

#include "commands/host_services.h"
#include "json_text_files/json_fwd.h"

namespace tapeloom {

// The story document, with each bundle step's `content` and `contentBefore`
// read back from the files that `file` and `fileBefore` name.
PluginOutcome<jtf::Json> read_story(const std::string& path);

// Writes the story as a bundle or as a plain file, as the path says. The
// document is taken over because the bundle manifest is made from it in place.
PluginOutcome<void> write_story(const std::string& path, jtf::Json story);

// Why a bundle path is refused when it would lead out of the bundle folder,
// by a ".." component, an absolute path or a symbolic link.
inline constexpr std::string_view kStepFileLeaves = "step file path leaves the bundle folder";
inline constexpr std::string_view kStepsFolderLeaves = "steps folder path leaves the bundle folder";
inline constexpr std::string_view kManifestLeaves = "manifest path leaves the bundle folder";

PluginError write_error(std::string_view path, std::string_view system_error);
PluginError manifest_serialize_error(std::string_view writer_error);

}  // namespace tapeloom
