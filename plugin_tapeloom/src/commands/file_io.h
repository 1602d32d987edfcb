#pragma once
// The few file-system operations the story format needs, with the system's
// error text as the failure.

#include <string>
#include <string_view>

#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "json_text_files/files.h"

namespace tapeloom {

using IoOutcome = jtf::Result<void, std::string>;

// Every operation here refuses a path holding a NUL byte (jtf::kNulInPathText);
// files are written with jtf::write_whole_file.

// Whether the path is a folder holding an entry of that name.
bool folder_has_entry(const std::string& folder, std::string_view entry);

}  // namespace tapeloom
