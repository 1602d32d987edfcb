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
#include "json_text_files/result.h"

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

// Read one record the way every typed record is read (object form with keys
// in byte order and unknown keys skipped, or the positional array form), with
// the same messages; on failure the message alone.
jtf::Result<AstRoot, std::string> read_ast_root(const jtf::Json& value);
jtf::Result<AstNode, std::string> read_ast_node(const jtf::Json& value);

}  // namespace kesto
