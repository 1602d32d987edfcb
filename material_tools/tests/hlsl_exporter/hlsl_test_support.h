#pragma once
// Small builders shared by the HLSL exporter tests.

#include <deque>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "hlsl_exporter/ast_payload.h"
#include "hlsl_exporter/material_context.h"
#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"
#include "json_text_files/typed_record.h"
#include "json_text_files/files.h"

namespace kesto::testing {

// Nodes point into the document they were read from and into the children
// lists they were read into: the test program keeps both until it ends.
struct ReadAstKeeper {
  std::deque<jtf::Json> documents;
  AstNodeStorage node_lists;
};
inline ReadAstKeeper& read_ast_keeper() {
  static ReadAstKeeper keeper;
  return keeper;
}
inline const jtf::Json& kept_document(std::string_view text) {
  return read_ast_keeper().documents.emplace_back(jtf::testing::parse_or_fail(text));
}

inline AstNode node(std::string_view text) {
  auto read = read_ast_node(kept_document(text), read_ast_keeper().node_lists);
  EXPECT_TRUE(read.has_value()) << text;
  return read ? std::move(*read) : AstNode{};
}

// A context whose tables come from a JSON AST (NameTable, ValueTable, MaterialSurfaceArray)
// and whose template root holds `root_members` besides the shader payload.
inline HlslMaterialContext context_from(std::string_view ast_text, std::string_view root_members = "{}") {
  jtf::Json root = jtf::testing::parse_or_fail(root_members);
  auto ast = read_ast_root(kept_document(ast_text));
  EXPECT_TRUE(ast.has_value()) << (ast ? "" : ast.error());
  const jtf::Json surface = root.contains("Shader") && root["Shader"].contains("MaterialSurface")
                                     ? root["Shader"]["MaterialSurface"]
                                     : jtf::Json::object();
  return build_hlsl_material_context(root, surface, "mat", "mat.mtp", ast ? std::move(*ast) : AstRoot{});
}

inline std::string fixture_path(std::string_view name) { return std::string(HLSL_FIXTURES_DIR) + "/" + std::string(name); }

inline std::string read_fixture(std::string_view name) {
  auto text = jtf::read_utf8_file(fixture_path(name));
  EXPECT_TRUE(text.has_value()) << name;
  return text ? std::move(*text) : std::string();
}

}  // namespace kesto::testing
