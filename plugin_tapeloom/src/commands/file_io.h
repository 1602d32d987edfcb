#pragma once
// The few file-system operations the story format needs, with the system's
// error text as the failure.

#include <string>
#include <string_view>
#include <system_error>

#include "json_text_files/json.h"
#include "json_text_files/result.h"
#include "json_text_files/files.h"

namespace tapeloom {

using IoOutcome = jtf::Result<void, std::string>;

// The system's description of a failed file-system call, worded like jtf's file reader.
std::string system_error_text(const std::error_code& error);

// Every operation here refuses a path holding a NUL byte (jtf::kNulInPathText);
// files are written with jtf::write_whole_file.

// Whether the path's metadata can be read (following symbolic links).
bool metadata_readable(const std::string& path);
// Whether the path is a folder holding an entry of that name.
bool folder_has_entry(const std::string& folder, std::string_view entry);

// Creates the folder and every missing parent; an existing folder is fine.
IoOutcome create_folders(const std::string& path);

}  // namespace tapeloom
