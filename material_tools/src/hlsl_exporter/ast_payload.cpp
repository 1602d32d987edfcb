/*
 * Reads the material AST stored under Shader.MaterialSurface.AST of a parsed .mtp template into
 * the typed records of ast_records, without copying the JSON. locate_material_ast walks to the
 * payload, read_material_ast reads it inside a document storage scope, and read_root descends
 * through the name table, value table and render passes down to the nodes. Every record goes
 * through read_shaped_record, which accepts either an object keyed by field name or an array in
 * field order. Each node's children go into one block taken from the root's node_lists, and nodes
 * keep views and pointers into the JSON strings, so the template must outlive the records.
 */
#include "hlsl_exporter/ast_payload.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "hlsl_exporter/ast_record_shapes.h"
#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"
#include "json_text_files/typed_record.h"

namespace kesto {

namespace {

using namespace ast_records;  // the record shapes

// The payload of a large template holds hundreds of thousands of nodes. The
// readers below apply the typed-record rules (jtf/typed_record.h) with the
// fields of each record spelled out, so that a node costs no more than its
// own members: no per-field calls through function objects, no table of seen
// fields on the heap, and every list sized once.

using jtf::Json;
using Error = std::optional<std::string>;

// Field i of the shape is handed to read_field by index, in either form. In object form, unknown
// keys are skipped, and one bit per field records which fields were seen, so a missing required
// field is reported only after the scan. The static_assert keeps 1u << i within an unsigned. In
// array form, items are positional: with N = 3, two items fail at index 2 with
// invalid_length_message, and four items fail after all three fields are read.
template <std::size_t N, class R, class ReadField>
Error read_shaped_record(const Json& value, const RecordShape<N>& shape, R& out, ReadField&& read_field) {
  static_assert(N <= 8 * sizeof(unsigned));
  if (value.is_object()) {
    unsigned met = 0;
    for (const auto& [key, element] : value.get_ref<const Json::object_t&>()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (shape.keys[i] != key) continue;
        // The first error stops the whole read; out may already hold the fields read before it.
        if (auto err = read_field(i, element, out)) return err;
        met |= 1u << i;
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if ((met & (1u << i)) == 0 && !shape.optional[i]) return jtf::detail::missing_field_message(shape.keys[i]);
    }
    return std::nullopt;
  }
  if (value.is_array()) {
    const auto& items = value.get_ref<const Json::array_t&>();
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= items.size()) return jtf::detail::invalid_length_message(i, shape.name, N);
      if (auto err = read_field(i, items[i], out)) return err;
    }
    if (items.size() > N) return jtf::detail::fewer_elements_message(items.size());
    return std::nullopt;
  }
  // Any other JSON type, null included, is rejected.
  return jtf::invalid_type_message(value, "struct " + std::string(shape.name));
}

template <class T, class ReadOne>
Error read_list(const Json& value, std::vector<T>& out, ReadOne&& read_one) {
  // The list is cleared and reserved to the item count before reading, so each element is built in
  // place once. After an error, the list keeps every item read so far, including the failing one.
  if (!value.is_array()) return jtf::invalid_type_message(value, "a sequence");
  const auto& items = value.get_ref<const Json::array_t&>();
  out.clear();
  out.reserve(items.size());
  for (const Json& item : items) {
    if (auto err = read_one(item, out.emplace_back())) return err;
  }
  return std::nullopt;
}

Error read_text(const Json& value, std::string& out) { return jtf::ValueKind<std::string>::read(value, out); }

// The same rules as read_text; the node keeps a view of the document's text.
Error read_text_view(const Json& value, std::string_view& out) {
  if (!value.is_string()) return jtf::invalid_type_message(value, jtf::ValueKind<std::string>::expected());
  // The view points into the string held by the Json value and is valid only as long as that
  // document is.
  out = value.get_ref<const std::string&>();
  return std::nullopt;
}

Error read_optional_text(const Json& value, const std::string*& out) {
  // JSON null becomes a null pointer; any other value that is not a string is an error.
  if (value.is_null()) {
    out = nullptr;
    return std::nullopt;
  }
  if (!value.is_string()) return jtf::invalid_type_message(value, "a string");
  // Points at the Json's own string instead of copying it.
  out = &value.get_ref<const std::string&>();
  return std::nullopt;
}

Error read_name_entry(const Json& value, AstNameEntry& out) {
  return read_shaped_record(value, kNameEntryShape, out, [](std::size_t field, const Json& v, AstNameEntry& entry) {
    // Field 0 of the shape fills type, and every other index fills name.
    return field == 0 ? read_text(v, entry.type) : read_text(v, entry.name);
  });
}

Error read_value_entry(const Json& value, AstValueEntry& out) {
  return read_shaped_record(value, kValueEntryShape, out, [](std::size_t field, const Json& v, AstValueEntry& entry) {
    if (field == 0) return read_text(v, entry.type);
    // The value is taken as given, with no check of its JSON type.
    entry.value = v;
    return Error();
  });
}

// Declared ahead because read_children and read_node call each other; the recursion goes as deep
// as the children lists nest.
Error read_node(const Json& value, AstNode& out, AstNodeStorage& storage);

// A children list is read into one block that the storage keeps, so that a
// node holds only a view of it.
Error read_children(const Json& value, std::optional<std::span<const AstNode>>& out, AstNodeStorage& storage) {
  if (!value.is_array()) return jtf::invalid_type_message(value, "a sequence");
  const auto& items = value.get_ref<const Json::array_t&>();
  // An empty array gives an engaged, empty span and allocates nothing, whereas null leaves
  // children disengaged (see read_node).
  if (items.empty()) {
    out.emplace();
    return std::nullopt;
  }
  // The block is taken before the children are read, so the children's own lists are added to the
  // same storage during this loop.
  AstNode* list = storage.add_list(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (auto err = read_node(items[i], list[i], storage)) return err;
  }
  out.emplace(list, items.size());
  return std::nullopt;
}

Error read_node(const Json& value, AstNode& out, AstNodeStorage& storage) {
  return read_shaped_record(value, kNodeShape, out,
                            [&storage](std::size_t field, const Json& v, AstNode& node) -> Error {
                              switch (field) {
                                case 0:
                                  return read_text_view(v, node.type);
                                case 1:
                                  return jtf::ValueKind<std::optional<std::uint64_t>>::read(v, node.index);
                                case 2:
                                  return read_optional_text(v, node.name);
                                case 3:
                                  return read_optional_text(v, node.funcbody);
                                default:
                                  // Null leaves the optional disengaged, while any array, even an
                                  // empty one, engages it.
                                  if (v.is_null()) {
                                    node.children.reset();
                                    return std::nullopt;
                                  }
                                  return read_children(v, node.children, storage);
                              }
                            });
}

Error read_render_pass(const Json& value, AstRenderPass& out, AstNodeStorage& storage) {
  return read_shaped_record(value, kRenderPassShape, out,
                            [&storage](std::size_t field, const Json& v, AstRenderPass& pass) -> Error {
                              if (field == 0) return read_text(v, pass.render_pass);
                              // Field 1 fills vs_statements and any later field fills
                              // ps_statements. The statement nodes use the storage passed in, so
                              // their children blocks land in the same store.
                              return read_list(v, field == 1 ? pass.vs_statements : pass.ps_statements,
                                               [&storage](const Json& item, AstNode& node) {
                                                 return read_node(item, node, storage);
                                               });
                            });
}

Error read_root(const Json& value, AstRoot& out) {
  return read_shaped_record(value, kRootShape, out, [](std::size_t field, const Json& v, AstRoot& root) -> Error {
    if (field == 0) return read_list(v, root.name_table, read_name_entry);
    if (field == 1) return read_list(v, root.value_table, read_value_entry);
    // Every render pass reads its nodes into root.node_lists, so all node blocks of one payload
    // belong to the root being filled.
    return read_list(v, root.render_passes, [&root](const Json& item, AstRenderPass& pass) {
      return read_render_pass(item, pass, root.node_lists);
    });
  });
}

}  // namespace

jtf::Result<AstRoot, std::string> read_ast_root(const jtf::Json& value) {
  AstRoot root;
  // On failure, the message of the first error is returned and the partly filled root is
  // discarded.
  if (auto err = read_root(value, root)) return jtf::make_unexpected(std::move(*err));
  return root;
}

// Unlike read_ast_root, this takes its storage from the caller, and that storage must stay alive
// as long as the node's children spans are used.
jtf::Result<AstNode, std::string> read_ast_node(const jtf::Json& value, AstNodeStorage& storage) {
  AstNode node;
  if (auto err = read_node(value, node, storage)) return jtf::make_unexpected(std::move(*err));
  return node;
}

ToolResult<MaterialAstLocation> locate_material_ast(const jtf::Json& template_root) {
  // Each step of the path Shader, MaterialSurface, AST reports its own missing payload, naming the
  // path up to that point.
  if (!template_root.is_object()) return tool_error(ToolError::invalid_input(".mtp root is not an object"));
  const jtf::Json* shader = jtf::json_object_member(&template_root, "Shader");
  if (shader == nullptr) return tool_error(ToolError::invalid_input(".mtp Shader payload is missing"));
  const jtf::Json* surface = jtf::json_object_member(shader, "MaterialSurface");
  if (surface == nullptr) {
    return tool_error(ToolError::invalid_input(".mtp Shader.MaterialSurface payload is missing"));
  }
  // AST is looked up with find, so any value, null included, counts as present; its shape is
  // checked only when it is read.
  const auto ast = surface->find("AST");
  if (ast == surface->end()) {
    return tool_error(ToolError::invalid_input(".mtp Shader.MaterialSurface.AST payload is missing"));
  }
  return MaterialAstLocation{surface, &*ast};
}

ToolResult<MaterialAstPayload> read_material_ast(const jtf::Json& template_root) {
  auto located = locate_material_ast(template_root);
  if (!located) return tool_error(std::move(located).error());
  // The reader only looks at the value, so the template needs no copy to stay
  // intact. The records live as long as the template they were read from, so
  // they may come from the document storage: hundreds of thousands of small
  // blocks that are never freed one by one.
  auto root = [&] {
    // The scope ends when the lambda returns, before the error path or the move below run.
    const jtf::DocumentStorageScope storage;
    return read_ast_root(*located->ast);
  }();
  // The reader's message is prefixed, so a malformed AST reads differently from a missing one.
  if (!root) return tool_error(ToolError::invalid_input("parse material AST: " + root.error()));
  // The payload pairs the MaterialSurface object with the records, and both are tied to the
  // template's lifetime.
  return MaterialAstPayload{located->material_surface, std::move(*root)};
}

}  // namespace kesto
