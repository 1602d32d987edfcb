#pragma once
// The walk of the editor's source tree: every source file's path, in the
// order the listings deliver them, depth first.

#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"

namespace kesto {

// Whether an entry name has one of the source extensions "h", "cc", "cpp" or
// "hpp" (case-sensitive). The extension follows the last "." that is not the
// name's first character.
bool has_source_extension(std::string_view name);

// Appends the path of every source file under `folder`. Symbolic links are
// followed; a folder that already lies on the current walk path (a link back
// to an ancestor) is passed over entirely, so every cycle ends. The first
// failure ends the walk and leaves `paths` as it was.
ToolResult<void> collect_editor_source_files(const std::string& folder, std::vector<std::string>& paths);

}  // namespace kesto
