#pragma once
// The expression AST that a legacy template carries at
// Shader -> MaterialSurface -> AST, read into owned records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"
#include "json_text_files/json.h"
#include "json_text_files/record_decl.h"

namespace kesto {

struct AstNameEntry {
  std::string type;
  std::string name;
};

struct AstValueEntry {
  std::string type;
  jtf::Json value;  // any kind, null included, numbers keep their kind
};

// One node of an expression tree; `children` owns its subtree.
struct AstNode {
  std::string type;
  std::optional<std::uint64_t> index;
  std::optional<std::string> name;
  std::optional<std::string> funcbody;
  std::optional<std::vector<AstNode>> children;  // an empty list is not the same as absent
};

struct AstRenderPass {
  std::string render_pass;
  std::vector<AstNode> vs_statements;
  std::vector<AstNode> ps_statements;
};

struct AstRoot {
  std::vector<AstNameEntry> name_table;
  std::vector<AstValueEntry> value_table;
  std::vector<AstRenderPass> render_passes;
};

struct MaterialAstPayload {
  // Points into the template root handed to read_material_ast; valid while it lives.
  const jtf::Json* material_surface = nullptr;
  AstRoot ast;
};

// Locates the payload in a template root and reads it. The root is not changed.
ToolResult<MaterialAstPayload> read_material_ast(const jtf::Json& template_root);

}  // namespace kesto

template <>
struct jtf::RecordDecl<kesto::AstNameEntry> {
  static constexpr std::string_view name = "AstNameEntry";
  static const std::vector<jtf::FieldDesc<kesto::AstNameEntry>>& fields();
};
template <>
struct jtf::RecordDecl<kesto::AstValueEntry> {
  static constexpr std::string_view name = "AstValueEntry";
  static const std::vector<jtf::FieldDesc<kesto::AstValueEntry>>& fields();
};
template <>
struct jtf::RecordDecl<kesto::AstNode> {
  static constexpr std::string_view name = "AstNode";
  static const std::vector<jtf::FieldDesc<kesto::AstNode>>& fields();
};
template <>
struct jtf::RecordDecl<kesto::AstRenderPass> {
  static constexpr std::string_view name = "AstRenderPass";
  static const std::vector<jtf::FieldDesc<kesto::AstRenderPass>>& fields();
};
template <>
struct jtf::RecordDecl<kesto::AstRoot> {
  static constexpr std::string_view name = "AstRoot";
  static const std::vector<jtf::FieldDesc<kesto::AstRoot>>& fields();
};
