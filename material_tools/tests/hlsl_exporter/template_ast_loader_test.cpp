#include "hlsl_exporter/template_ast_loader.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/scratch_dir.h"

namespace kesto {
namespace {

// The loading call against its plain twin, load_template_input followed by
// read_material_ast: the same loaded template (names and paths), the same
// payload, and the same error in the same order, from a file or inline.
struct LoadCase {
  const char* label;
  std::string text;  // the template; empty: no such file
  bool taken;        // whether the payload is read straight from the text
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.label; }

// A loaded template's names and paths and its payload's passes, or the error.
std::string described(const LoadedTemplate& loaded, const ToolResult<MaterialAstPayload>& payload) {
  std::string out = loaded.display_path + " | " + loaded.template_name + " | " + loaded.source_path.value_or("-");
  if (!payload) return out + " | error " + payload.error().message;
  for (const auto& pass : payload->ast.render_passes) out += " | " + pass.render_pass;
  return out;
}

// Payloads point into the documents they were read with: both are kept.
std::deque<LoadedTemplate> plain_templates;
std::deque<TemplateWithAst> fast_templates;

std::string plain_outcome(const std::string& path, const std::optional<std::string>& content,
                          const std::optional<std::string>& label) {
  auto loaded = load_template_input(path, content, label);
  if (!loaded) return "error " + loaded.error().message;
  const LoadedTemplate& held = plain_templates.emplace_back(std::move(*loaded));
  return described(held, read_material_ast(held.root));
}

std::string fast_outcome(const std::string& path, const std::optional<std::string>& content,
                         const std::optional<std::string>& label, bool& taken) {
  auto loaded = load_template_with_ast(path, content, label);
  if (!loaded) return "error " + loaded.error().message;
  TemplateWithAst& held = fast_templates.emplace_back(std::move(*loaded));
  taken = held.ast.has_value();
  if (taken) {
    // No other reader of the document meets the records read from the text:
    // where the payload stands, the document holds a plain null.
    const auto located = locate_material_ast(held.loaded.root);
    if (located) {
      EXPECT_TRUE(located->ast->is_null()) << jtf::write_compact(*located->ast);
    }
  }
  return described(held.loaded, take_material_ast(held));
}

class LoadTemplateWithAstTest : public ::testing::TestWithParam<LoadCase> {
 protected:
  jtf::testing::ScratchDir scratch_;
};

TEST_P(LoadTemplateWithAstTest, GivesWhatThePlainLoadingGives) {
  const LoadCase& c = GetParam();
  const std::string path = (scratch_.path() / "mat.mtp").string();
  if (!c.text.empty()) jtf::testing::write_file(path, c.text);
  const std::optional<std::string> label = "inline.mtp";
  for (const bool inline_text : {false, true}) {
    if (inline_text && c.text.empty()) continue;
    SCOPED_TRACE(inline_text ? "inline" : "file");
    const std::string given_path = inline_text ? "" : path;
    const std::optional<std::string> content = inline_text ? std::optional<std::string>(c.text) : std::nullopt;
    bool taken = false;
    EXPECT_EQ(fast_outcome(given_path, content, label, taken), plain_outcome(given_path, content, label));
    EXPECT_EQ(taken, c.taken);
  }
}

#define AST_OF(passes) \
  R"({"Shader": {"MaterialSurface": {"AST": {"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": [)" passes "]}}}}"

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTemplateWithAstTest,
    ::testing::Values(
        LoadCase{"usual_payload", AST_OF(R"({"RenderPass": "A", "VsCustomMaterialSurface": [], "PsCustomMaterialSurface": []},
                                       {"RenderPass": "B", "VsCustomMaterialSurface": [], "PsCustomMaterialSurface": []})"),
                 true},
        LoadCase{"payload_as_arrays", AST_OF(R"(["A", [], []])"), false},
        LoadCase{"payload_invalid", AST_OF(R"({"RenderPass": 1, "VsCustomMaterialSurface": [], "PsCustomMaterialSurface": []})"),
                 false},
        LoadCase{"payload_missing", R"({"Shader": {"MaterialSurface": {}}})", false},
        LoadCase{"payload_replaced_by_a_later_shader",
                 R"({"Shader": {"MaterialSurface": {"AST": {"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": []}}},
                     "Shader": {"MaterialSurface": {}}})",
                 true},
        LoadCase{"bad_json_after_the_payload", AST_OF("") R"( x)", false},
        LoadCase{"no_such_file", "", false}),
    jtf::testing::name_from(&LoadCase::label));

}  // namespace
}  // namespace kesto
