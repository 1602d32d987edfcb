#pragma once
// The field lists of the AST payload's records, shared by its two readers:
// the plain one that reads a template's document (ast_payload.cpp) and the
// one that reads the payload straight from the template's text
// (template_ast_loader.cpp), so that both apply the same typed-record rules
// to the same fields. Internal to the HLSL export.

#include <array>
#include <cstddef>
#include <string_view>

namespace kesto::ast_records {

template <std::size_t N>
struct RecordShape {
  std::string_view name;
  std::array<std::string_view, N> keys;  // declared order
  std::array<bool, N> optional;          // absent in the object form reads as none
};

constexpr RecordShape<2> kNameEntryShape{"AstNameEntry", {"type", "name"}, {false, false}};
constexpr RecordShape<2> kValueEntryShape{"AstValueEntry", {"type", "value"}, {false, false}};
constexpr RecordShape<5> kNodeShape{
    "AstNode", {"type", "index", "name", "funcbody", "children"}, {false, true, true, true, true}};
constexpr RecordShape<3> kRenderPassShape{
    "AstRenderPass", {"RenderPass", "VsCustomMaterialSurface", "PsCustomMaterialSurface"}, {false, false, false}};
constexpr RecordShape<3> kRootShape{"AstRoot", {"NameTable", "ValueTable", "MaterialSurfaceArray"}, {false, false, false}};


}  // namespace kesto::ast_records
