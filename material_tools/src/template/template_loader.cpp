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

std::string stem_or_default(std::string_view path) {
  const auto stem = jtf::path_stem(path, jtf::PathSeparators::SlashOrBackslash);
  return std::string(stem ? *stem : kDefaultTemplateName);
}

ToolError template_parse_error(const jtf::ParseError& error) {
  return ToolError::invalid_input("parse .mtp json: " + error.display());
}

}  // namespace

ToolResult<jtf::Json> parse_template_json(std::string_view text, const jtf::MemberReader* member) {
  auto parsed = jtf::parse_json(text, member);
  if (!parsed) return tool_error(template_parse_error(parsed.error()));
  return std::move(*parsed);
}

ToolResult<jtf::Json> read_template_file(const std::string& path, const jtf::MemberReader* member) {
  auto root = jtf::read_json_file(std::filesystem::path(path), member);
  if (root) return std::move(*root);
  const jtf::JsonFileError& error = root.error();
  if (error.kind == jtf::JsonFileError::Kind::Read) {
    return tool_error(ToolError::io(fmt::format("read template '{}': {}", path, error.read_error)));
  }
  return tool_error(template_parse_error(error.parse_error));
}

ToolResult<LoadedTemplate> load_template_input(std::string_view template_path,
                                               const std::optional<std::string>& template_content,
                                               const std::optional<std::string>& template_label,
                                               const jtf::MemberReader* member) {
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
    } else if (auto name = jtf::path_file_name(path, jtf::PathSeparators::SlashOrBackslash)) {
      label = std::string(*name);
    } else {
      label = std::string(kDefaultInlineLabel);
    }
    auto root = parse_template_json(content, member);
    if (!root) return tool_error(std::move(root).error());
    LoadedTemplate loaded;
    loaded.display_path = path.empty() ? fmt::format("<inline:{}>", label) : path;
    loaded.template_name = stem_or_default(label);
    loaded.source_path = std::move(source_path);
    loaded.root = std::move(*root);
    return loaded;
  }

  if (!path.empty()) {
    if (!jtf::metadata_readable(path)) return tool_error(ToolError::not_found("template not found: " + path));
    auto root = read_template_file(path, member);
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
