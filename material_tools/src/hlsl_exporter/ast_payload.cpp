#include "hlsl_exporter/ast_payload.h"

#include <utility>

#include "template/json_key_path.h"
#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace jtf {

using kesto::AstNameEntry;
using kesto::AstNode;
using kesto::AstRenderPass;
using kesto::AstRoot;
using kesto::AstValueEntry;

const std::vector<FieldDesc<AstNameEntry>>& RecordDecl<AstNameEntry>::fields() {
  static const std::vector<FieldDesc<AstNameEntry>> f = {
      required_field("type", &AstNameEntry::type),
      required_field("name", &AstNameEntry::name),
  };
  return f;
}

const std::vector<FieldDesc<AstValueEntry>>& RecordDecl<AstValueEntry>::fields() {
  static const std::vector<FieldDesc<AstValueEntry>> f = {
      required_field("type", &AstValueEntry::type),
      required_field("value", &AstValueEntry::value),
  };
  return f;
}

const std::vector<FieldDesc<AstNode>>& RecordDecl<AstNode>::fields() {
  static const std::vector<FieldDesc<AstNode>> f = {
      required_field("type", &AstNode::type),
      optional_field("index", &AstNode::index),
      optional_field("name", &AstNode::name),
      optional_field("funcbody", &AstNode::funcbody),
      optional_field("children", &AstNode::children),
  };
  return f;
}

const std::vector<FieldDesc<AstRenderPass>>& RecordDecl<AstRenderPass>::fields() {
  static const std::vector<FieldDesc<AstRenderPass>> f = {
      required_field("RenderPass", &AstRenderPass::render_pass),
      required_field("VsCustomMaterialSurface", &AstRenderPass::vs_statements),
      required_field("PsCustomMaterialSurface", &AstRenderPass::ps_statements),
  };
  return f;
}

const std::vector<FieldDesc<AstRoot>>& RecordDecl<AstRoot>::fields() {
  static const std::vector<FieldDesc<AstRoot>> f = {
      required_field("NameTable", &AstRoot::name_table),
      required_field("ValueTable", &AstRoot::value_table),
      required_field("MaterialSurfaceArray", &AstRoot::render_passes),
  };
  return f;
}

}  // namespace jtf

namespace kesto {

ToolResult<MaterialAstPayload> read_material_ast(const jtf::Json& template_root) {
  if (!template_root.is_object()) return tool_error(ToolError::invalid_input(".mtp root is not an object"));
  const jtf::Json* shader = json_object_member(&template_root, "Shader");
  if (shader == nullptr) return tool_error(ToolError::invalid_input(".mtp Shader payload is missing"));
  const jtf::Json* surface = json_object_member(shader, "MaterialSurface");
  if (surface == nullptr) {
    return tool_error(ToolError::invalid_input(".mtp Shader.MaterialSurface payload is missing"));
  }
  const auto ast = surface->find("AST");
  if (ast == surface->end()) {
    return tool_error(ToolError::invalid_input(".mtp Shader.MaterialSurface.AST payload is missing"));
  }
  // The reader only looks at the value, so the template needs no copy to stay intact.
  auto root = jtf::read_record<AstRoot>(*ast);
  if (!root) return tool_error(ToolError::invalid_input("parse material AST: " + root.error().display()));
  return MaterialAstPayload{surface, std::move(*root)};
}

}  // namespace kesto
