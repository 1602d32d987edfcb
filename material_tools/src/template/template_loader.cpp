/*
 * Turns the template input triple (path, inline content, label) into a loaded template.
 * resolve_template_input decides whether inline content or a file is the source and fills the
 * naming fields. load_template_input then parses the inline text or reads the file and stores the
 * JSON root. Both routes report parse failures through template_parse_error, so the message has
 * the same form either way.
 */
#include "template/template_loader.h"

#include <filesystem>
#include <utility>

#include <fmt/core.h>
#include "json_text_files/json.h"
#include "json_text_files/text.h"
#include "json_text_files/files.h"
#include "json_text_files/paths.h"

namespace kesto {
namespace {

constexpr std::string_view kDefaultInlineLabel = "attached.mtp";
constexpr std::string_view kDefaultTemplateName = "material";

// Uses both separators, so "dir\\foo.mtp" and "dir/foo.mtp" both give "foo"; "material" is used
// when the path has no stem.
std::string stem_or_default(std::string_view path) {
  const auto stem = jtf::path_stem(path, jtf::PathSeparators::SlashOrBackslash);
  return std::string(stem ? *stem : kDefaultTemplateName);
}

}  // namespace

ToolError template_parse_error(const jtf::ParseError& error) {
  return ToolError::invalid_input("parse .mtp json: " + error.display());
}

ToolError template_file_error(const std::string& path, const jtf::JsonFileError& error) {
  // Read failures become io errors that name the path; any other error kind is reported as a parse
  // error.
  if (error.kind == jtf::JsonFileError::Kind::Read) {
    return ToolError::io(fmt::format("read template '{}': {}", path, error.read_error));
  }
  return template_parse_error(error.parse_error);
}

ToolResult<jtf::Json> parse_template_json(std::string_view text) {
  auto parsed = jtf::parse_json(text);
  if (!parsed) return tool_error(template_parse_error(parsed.error()));
  return std::move(*parsed);
}

ToolResult<jtf::Json> read_template_file(const std::string& path) {
  auto root = jtf::read_json_file(std::filesystem::path(path));
  if (!root) return tool_error(template_file_error(path, root.error()));
  return std::move(*root);
}

ToolResult<TemplateSource> resolve_template_input(std::string_view template_path,
                                                  const std::optional<std::string>& template_content,
                                                  const std::optional<std::string>& template_label) {
  // The path is trimmed first, so a path made only of whitespace counts as absent.
  const std::string path(jtf::trim_unicode_whitespace(template_path));
  std::optional<std::string> source_path;
  if (!path.empty()) source_path = path;

  // Content made only of whitespace also counts as absent, and the path branch below is tried
  // instead.
  const std::string_view content =
      template_content ? jtf::trim_unicode_whitespace(*template_content) : std::string_view{};
  if (!content.empty()) {
    // Inline content wins; the path then only names the document and is never touched.
    std::string label;
    // The label comes from the first of these that applies: a non-blank template_label, then the
    // file name of the path, then "attached.mtp". Example: no label and path "a/b.mtp" give label
    // "b.mtp", template_name "b" and display_path "a/b.mtp".
    if (template_label && !jtf::is_blank(*template_label)) {
      label = std::string(jtf::trim_unicode_whitespace(*template_label));
    } else if (auto name = jtf::path_file_name(path, jtf::PathSeparators::SlashOrBackslash)) {
      label = std::string(*name);
    } else {
      label = std::string(kDefaultInlineLabel);
    }
    TemplateSource source;
    source.loaded.display_path = path.empty() ? fmt::format("<inline:{}>", label) : path;
    source.loaded.template_name = stem_or_default(label);
    source.loaded.source_path = std::move(source_path);
    // A view into *template_content, so the caller's string must outlive the returned source.
    source.content = content;
    return source;
  }

  if (!path.empty()) {
    // Only checks that the file's metadata is readable; the file itself is read later by
    // load_template_input.
    if (!jtf::metadata_readable(path)) return tool_error(ToolError::not_found("template not found: " + path));
    TemplateSource source;
    source.loaded.display_path = path;
    source.loaded.template_name = stem_or_default(path);
    source.loaded.source_path = std::move(source_path);
    return source;
  }

  return tool_error(ToolError::invalid_input("missing required field: template_path or template_content"));
}

ToolResult<LoadedTemplate> load_template_input(std::string_view template_path,
                                               const std::optional<std::string>& template_content,
                                               const std::optional<std::string>& template_label) {
  auto source = resolve_template_input(template_path, template_content, template_label);
  if (!source) return tool_error(std::move(source).error());
  // When content is absent, the path branch was taken, so source_path is set at this point.
  auto root = source->content ? parse_template_json(*source->content) : read_template_file(*source->loaded.source_path);
  if (!root) return tool_error(std::move(root).error());
  source->loaded.root = std::move(*root);
  return std::move(source->loaded);
}

}  // namespace kesto
