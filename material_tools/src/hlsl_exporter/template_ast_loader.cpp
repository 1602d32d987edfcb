// A template and its AST payload in one call: the template's document read
// as load_template_input reads it, the payload offered on the way to the
// text reader of ast_text_reader.cpp (the fast road), and read_material_ast
// on the document (the plain one) wherever that reader declines.

#include "hlsl_exporter/template_ast_loader.h"

#include <utility>

#include "hlsl_exporter/ast_text_reader.h"
#include "json_text_files/json.h"
#include "json_text_files/member_reader.h"

namespace kesto {

ToolResult<TemplateWithAst> load_template_with_ast(std::string_view template_path,
                                                   const std::optional<std::string>& template_content,
                                                   const std::optional<std::string>& template_label) {
  auto source = resolve_template_input(template_path, template_content, template_label);
  if (!source) return tool_error(std::move(source).error());
  TemplateWithAst read{std::move(source->loaded), std::nullopt};
  const jtf::MemberReader reader = ast_text_member_reader(read.ast);
  if (source->content) {
    auto root = jtf::parse_json_reading_member(*source->content, reader);
    if (!root) return tool_error(template_parse_error(root.error()));
    read.loaded.root = std::move(*root);
  } else {
    const std::string& path = *read.loaded.source_path;
    auto root = jtf::read_json_file_reading_member(path, reader);
    if (!root) return tool_error(template_file_error(path, root.error()));
    read.loaded.root = std::move(*root);
  }
  return read;
}

ToolResult<MaterialAstPayload> take_material_ast(TemplateWithAst& loaded) {
  if (!loaded.ast) return read_material_ast(loaded.loaded.root);
  auto located = locate_material_ast(loaded.loaded.root);
  if (!located) return tool_error(std::move(located).error());
  // The null the reader left where it took the payload; anything else would
  // be a payload it did not read.
  if (!located->ast->is_null()) return read_material_ast(loaded.loaded.root);
  MaterialAstPayload payload{located->material_surface, std::move(*loaded.ast)};
  loaded.ast.reset();
  return payload;
}

}  // namespace kesto
