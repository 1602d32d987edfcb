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

ToolResult<LoadedTemplate> load_template_input(std::string_view template_path,
                                               const std::optional<std::string>& template_content,
                                               const std::optional<std::string>& template_label);

// Reads the file at `path` exactly as passed and parses it.
ToolResult<jtf::Json> read_template_file(const std::string& path);
// "parse .mtp json: <reader message at line L column C>" on failure.
ToolResult<jtf::Json> parse_template_json(std::string_view text);

// The template input resolved, before its document is read: what
// load_template_input does first, for a caller that reads the document its
// own way. `root` of `loaded` is still null.
struct TemplateSource {
  LoadedTemplate loaded;
  // The inline text when it wins (a view of the content passed in); otherwise
  // the document is the file at loaded.source_path.
  std::optional<std::string_view> content;
};
ToolResult<TemplateSource> resolve_template_input(std::string_view template_path,
                                                  const std::optional<std::string>& template_content,
                                                  const std::optional<std::string>& template_label);
// The errors of parse_template_json and read_template_file.
ToolError template_parse_error(const jtf::ParseError& error);
ToolError template_file_error(const std::string& path, const jtf::JsonFileError& error);

}  // namespace kesto
