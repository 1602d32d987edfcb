#pragma once
// The HLSL export's one loading call: a template together with its AST
// payload, the payload read straight from the template's text as the
// template is read (the fast road; see template_ast_loader.cpp).

#include <optional>
#include <string>
#include <string_view>

#include "common/tool_error.h"
#include "hlsl_exporter/ast_payload.h"
#include "template/template_loader.h"

namespace kesto {

struct TemplateWithAst {
  // The document holds null where the payload was, when it was read from the text.
  LoadedTemplate loaded;
  // The payload read straight from the text; none when it was left to the
  // document (any other shape, any error), which then gives the verdict.
  std::optional<AstRoot> ast;
};

// load_template_input, with the payload at Shader -> MaterialSurface -> AST
// read into its records on the way: in a large template the payload is
// nearly all of it, and as a document it would take several times the
// memory of its records.
ToolResult<TemplateWithAst> load_template_with_ast(std::string_view template_path,
                                                   const std::optional<std::string>& template_content,
                                                   const std::optional<std::string>& template_label);

// The payload of a template loaded so, with read_material_ast's verdict and
// messages: the records read from the text, else those read from the
// document. They (and the payload's material surface) point into `loaded`,
// which must outlive them.
ToolResult<MaterialAstPayload> take_material_ast(TemplateWithAst& loaded);

}  // namespace kesto
