#pragma once
// The expression AST that a legacy template carries at
// Shader -> MaterialSurface -> AST, read into records.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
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

// One node of an expression tree. A large template holds hundreds of
// thousands of them, so a node is small and copies nothing: its texts point
// into the document it was read from (or, read straight from text, into the
// texts its AstNodeStorage keeps), and its children into the node lists of
// that storage. Both must outlive the node.
struct AstNode {
  std::string_view type;
  std::optional<std::uint64_t> index;
  const std::string* name = nullptr;      // absent or null in the document: none
  const std::string* funcbody = nullptr;  // the same
  std::optional<std::span<const AstNode>> children;  // an empty list is not the same as absent
};

// Owns the children lists of the nodes read into it, and their texts when
// they were read straight from text; moving it keeps every list and text
// where it is.
class AstNodeStorage {
 public:
  AstNodeStorage() = default;
  AstNodeStorage(const AstNodeStorage&) = delete;
  AstNodeStorage& operator=(const AstNodeStorage&) = delete;
  AstNodeStorage(AstNodeStorage&&) noexcept = default;
  AstNodeStorage& operator=(AstNodeStorage&&) noexcept = default;

  // A new list of `size` nodes, kept until the storage goes.
  AstNode* add_list(std::size_t size) { return lists_.emplace_back(std::make_unique<AstNode[]>(size)).get(); }
  // A text kept until the storage goes, for nodes read straight from a
  // template's text rather than from its document.
  const std::string* keep_text(std::string text) { return &texts_.emplace_back(std::move(text)); }

 private:
  std::vector<std::unique_ptr<AstNode[]>> lists_;
  std::deque<std::string> texts_;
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
  AstNodeStorage node_lists;
};

struct MaterialAstPayload {
  // Points into the template root handed to read_material_ast, and so do the
  // AST's nodes; valid while it lives.
  const jtf::Json* material_surface = nullptr;
  AstRoot ast;
};

// Where a template root holds its payload: the material surface and the AST
// member in it, or the error of a template that lacks them.
struct MaterialAstLocation {
  const jtf::Json* material_surface = nullptr;
  const jtf::Json* ast = nullptr;
};
ToolResult<MaterialAstLocation> locate_material_ast(const jtf::Json& template_root);

// Locates the payload in a template root and reads it. The root is not
// changed. (The HLSL export reads it straight from the template's text
// instead: see load_template_with_ast.)
ToolResult<MaterialAstPayload> read_material_ast(const jtf::Json& template_root);

// Read one record the way every typed record is read (object form with keys
// in byte order and unknown keys skipped, or the positional array form), with
// the same messages; on failure the message alone. The records point into
// `value`, which must outlive them.
jtf::Result<AstRoot, std::string> read_ast_root(const jtf::Json& value);
jtf::Result<AstNode, std::string> read_ast_node(const jtf::Json& value, AstNodeStorage& storage);

}  // namespace kesto
