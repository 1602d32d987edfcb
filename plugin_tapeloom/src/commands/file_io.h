#pragma once
// The few file-system operations the story format needs, with the system's
// error text as the failure.

#include <string>
#include <string_view>
#include <system_error>

#include "json_core/result.h"

namespace tapeloom {

using IoOutcome = jsoncore::Result<void, std::string>;

// The system's description of a failed file-system call, worded like jsoncore's file reader.
std::string system_error_text(const std::error_code& error);

// The C library ends a path at its first NUL byte, so such a path would name
// another file: every operation here refuses it with this text instead.
inline constexpr std::string_view kNulInPathError = "file name contained an unexpected NUL byte";
bool holds_nul(std::string_view path);

// Whether the path's metadata can be read (following symbolic links).
bool metadata_readable(const std::string& path);
// Whether the path is a folder holding an entry of that name.
bool folder_has_entry(const std::string& folder, std::string_view entry);

// Creates the folder and every missing parent; an existing folder is fine.
IoOutcome create_folders(const std::string& path);
// Creates the file or replaces its contents with exactly these bytes.
IoOutcome write_whole_file(const std::string& path, std::string_view bytes);

}  // namespace tapeloom
