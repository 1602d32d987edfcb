#pragma once
// Turns the template input (path, inline content, label) into one loaded
// template, and reads template files for the tools that take a path alone.

#include <optional>
#include <string>
#include <string_view>

#include "common/tool_error.h"
#include "json_text_files/json.h"

namespace kesto {

struct LoadedTemplate {
  std::string display_path;                // trimmed path, or "<inline:" + label + ">"
  std::string template_name;               // file stem of label (inline) or path, else "material"
  std::optional<std::string> source_path;  // the trimmed path whenever one is given
  jtf::Json root;                     // any JSON value; callers check for an object
};

// `member`, when given, is offered its member of the template as it is read
// (see jtf::MemberReader).
ToolResult<LoadedTemplate> load_template_input(std::string_view template_path,
                                               const std::optional<std::string>& template_content,
                                               const std::optional<std::string>& template_label,
                                               const jtf::MemberReader* member = nullptr);

// Reads the file at `path` exactly as passed and parses it.
ToolResult<jtf::Json> read_template_file(const std::string& path, const jtf::MemberReader* member = nullptr);
// "parse .mtp json: <reader message at line L column C>" on failure.
ToolResult<jtf::Json> parse_template_json(std::string_view text, const jtf::MemberReader* member = nullptr);

}  // namespace kesto
