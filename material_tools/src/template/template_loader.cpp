#include "template/template_loader.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include "json_text_files/text.h"
#include "json_text_files/files.h"

namespace kesto {
namespace {

constexpr std::string_view kDefaultInlineLabel = "attached.mtp";
constexpr std::string_view kDefaultTemplateName = "material";

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string stem_or_default(std::string_view path) {
  auto stem = path_file_stem(path);
  return stem ? std::move(*stem) : std::string(kDefaultTemplateName);
}

// Whether the file system can describe `path` (links followed); a folder counts.
bool metadata_readable(const std::string& path) {
  if (jtf::path_has_nul(path)) return false;
  std::error_code ec;
  [[maybe_unused]] const auto status = std::filesystem::status(std::filesystem::path(path), ec);
  return !ec;
}

}  // namespace

std::optional<std::string> path_file_name(std::string_view path) {
  // Walk components from the end: empty ones (repeated or trailing separators)
  // and "." do not name anything, so the one before them is the last component.
  std::size_t end = path.size();
  while (end > 0) {
    while (end > 0 && is_separator(path[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && !is_separator(path[begin - 1])) --begin;
    const std::string_view component = path.substr(begin, end - begin);
    if (component.empty()) return std::nullopt;
    if (component == ".") {
      end = begin;
      continue;
    }
    if (component == "..") return std::nullopt;
    return std::string(component);
  }
  return std::nullopt;
}

std::optional<std::string> path_file_stem(std::string_view path) {
  auto name = path_file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // No dot, or only a leading one (".mtp"): the whole name is the stem.
  if (dot == std::string::npos || dot == 0) return name;
  name->resize(dot);
  return name;
}

ToolResult<jtf::Json> parse_template_json(std::string_view text) {
  auto parsed = jtf::parse_json(text);
  if (!parsed) return tool_error(ToolError::invalid_input("parse .mtp json: " + parsed.error().display()));
  return std::move(*parsed);
}

ToolResult<jtf::Json> read_template_file(const std::string& path) {
  auto text = jtf::read_utf8_file(std::filesystem::path(path));
  if (!text) return tool_error(ToolError::io(fmt::format("read template '{}': {}", path, text.error())));
  return parse_template_json(*text);
}

ToolResult<LoadedTemplate> load_template_input(std::string_view template_path,
                                               const std::optional<std::string>& template_content,
                                               const std::optional<std::string>& template_label) {
  const std::string path(jtf::trim_unicode_whitespace(template_path));
  std::optional<std::string> source_path;
  if (!path.empty()) source_path = path;

  const std::string_view content =
      template_content ? jtf::trim_unicode_whitespace(*template_content) : std::string_view{};
  if (!content.empty()) {
    // Inline content wins; the path then only names the document and is never touched.
    std::string label;
    if (template_label && !jtf::is_blank(*template_label)) {
      label = std::string(jtf::trim_unicode_whitespace(*template_label));
    } else if (auto name = path_file_name(path)) {
      label = std::move(*name);
    } else {
      label = std::string(kDefaultInlineLabel);
    }
    auto root = parse_template_json(content);
    if (!root) return tool_error(std::move(root).error());
    LoadedTemplate loaded;
    loaded.display_path = path.empty() ? fmt::format("<inline:{}>", label) : path;
    loaded.template_name = stem_or_default(label);
    loaded.source_path = std::move(source_path);
    loaded.root = std::move(*root);
    return loaded;
  }

  if (!path.empty()) {
    if (!metadata_readable(path)) return tool_error(ToolError::not_found("template not found: " + path));
    auto root = read_template_file(path);
    if (!root) return tool_error(std::move(root).error());
    LoadedTemplate loaded;
    loaded.display_path = path;
    loaded.template_name = stem_or_default(path);
    loaded.source_path = std::move(source_path);
    loaded.root = std::move(*root);
    return loaded;
  }

  return tool_error(ToolError::invalid_input("missing required field: template_path or template_content"));
}

}  // namespace kesto
