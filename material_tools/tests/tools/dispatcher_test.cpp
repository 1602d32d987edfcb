/*
 * Tests dispatch_tool, which takes a tool name and parsed JSON arguments and returns either a JSON
 * result or a ToolError carrying a kind and a message. One parameterized test pairs a name and
 * argument text with the exact error kind and message expected. Its three instantiations cover
 * names that match no tool, arguments that cannot be decoded, and failures reported by the
 * handlers themselves. The other tests check that every row of tool_table is routed under both of
 * its names, that engine metadata ignores its arguments, and that display() returns the message
 * unchanged.
 */
#include "tools/dispatcher.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"
#include "tools/tool_table.h"

namespace kesto {
namespace {

using jtf::Json;
using jtf::testing::parse_or_fail;

// One failing dispatch: label names the generated test through name_from, and args is JSON text
// that parse_or_fail turns into the argument value before the call.
struct DispatchCase {
  const char* label;
  const char* name;
  const char* args;
  ToolErrorKind kind;
  const char* message;
};
// Makes gtest print just the label when a case fails, rather than dumping the struct's raw bytes.
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.label; }

class DispatchErrors : public ::testing::TestWithParam<DispatchCase> {};

// The ASSERT stops the case on an unexpected success, so error() is only read when the result
// holds an error.
TEST_P(DispatchErrors, ReportsKindAndMessage) {
  const DispatchCase& c = GetParam();
  auto result = dispatch_tool(c.name, parse_or_fail(c.args));
  ASSERT_FALSE(result.has_value()) << c.name << " " << c.args;
  EXPECT_EQ(result.error().kind, c.kind);
  EXPECT_EQ(result.error().message, c.message);
  // display() must equal the message exactly, so the error adds no prefix or kind text of its own.
  EXPECT_EQ(result.error().display(), c.message);
}

constexpr auto kInvalid = ToolErrorKind::InvalidInput;
constexpr auto kUnknown = ToolErrorKind::UnknownCommand;

// Name matching is exact and case-sensitive, and the message echoes the name verbatim. For
// example, " material_parse_template" leaves two spaces after the colon, and an empty name makes
// the message end in ": ".
INSTANTIATE_TEST_SUITE_P(
    UnknownNames, DispatchErrors,
    ::testing::Values(DispatchCase{"first_letter_upper", "Material_parse_template", "{}", kUnknown,
                                   "unknown material command: Material_parse_template"},
                      DispatchCase{"leading_space", " material_parse_template", "{}", kUnknown,
                                   "unknown material command:  material_parse_template"},
                      DispatchCase{"trailing_space_after_mcp_name", "material.parse_template ", "{}", kUnknown,
                                   "unknown material command: material.parse_template "},
                      DispatchCase{"without_prefix", "parse_template", "{}", kUnknown,
                                   "unknown material command: parse_template"},
                      DispatchCase{"empty", "", "{}", kUnknown, "unknown material command: "}),
    jtf::testing::name_from(&DispatchCase::label));

// The message always names the tool by its wire name, even when it is called by the dotted name:
// material.create_instance reports material_create_instance. The name is followed by the decoder's
// reason, either a missing field in backticks or the type found and the type expected. In the
// build_template case, recipe is 1 and workspace_root is []; only workspace_root's array appears
// in the reason.
INSTANTIATE_TEST_SUITE_P(
    UnreadableArguments, DispatchErrors,
    ::testing::Values(
        DispatchCase{"create_instance", "material.create_instance", R"({"template_path": "a.mtp"})", kInvalid,
                     "invalid material_create_instance args: missing field `instance_path`"},
        DispatchCase{"parse_template", "material_parse_template", R"({"template_path": null})", kInvalid,
                     "invalid material_parse_template args: invalid type: null, expected a string"},
        DispatchCase{"export_hlsl", "material.export_hlsl",
                     R"({"emit_files": "true", "template_path": "missing.mtp"})", kInvalid,
                     R"(invalid material_export_hlsl args: invalid type: string "true", expected a boolean)"},
        DispatchCase{"review_template", "material_review_template", R"({"review_goal": null})", kInvalid,
                     "invalid material_review_template args: invalid type: null, expected a string"},
        DispatchCase{"optimize_template", "material_optimize_template", R"({"goals": null})", kInvalid,
                     "invalid material_optimize_template args: invalid type: null, expected a sequence"},
        DispatchCase{"list_editor_nodes", "material_list_editor_nodes", "{}", kInvalid,
                     "invalid material_list_editor_nodes args: missing field `editor_source_dir`"},
        DispatchCase{"normalize_surface", "material_normalize_surface", R"({"surface_path": null})", kInvalid,
                     "invalid material_normalize_surface args: invalid type: null, expected a string"},
        DispatchCase{"load_surface_package", "material_load_surface_package", R"({"package_path": null})", kInvalid,
                     "invalid material_load_surface_package args: invalid type: null, expected a string"},
        DispatchCase{"validate_recipe", "material_validate_recipe", "{}", kInvalid,
                     "invalid material_validate_recipe args: missing field `recipe`"},
        DispatchCase{"build_template", "material.build_template", R"({"recipe": 1, "workspace_root": []})", kInvalid,
                     "invalid material_build_template args: invalid type: sequence, expected a string"}),
    jtf::testing::name_from(&DispatchCase::label));

// The handlers' own failures come back with their kind and message untouched.
INSTANTIATE_TEST_SUITE_P(
    HandlerFailures, DispatchErrors,
    ::testing::Values(
        DispatchCase{"parse_template_key_case", "material_parse_template", R"({"Template_Path": "x.mtp"})", kInvalid,
                     "missing required field: template_path or template_content"},
        DispatchCase{"export_hlsl", "material.export_hlsl", "{}", kInvalid,
                     "missing required field: template_path or template_content"},
        DispatchCase{"optimize_template", "material_optimize_template", "{}", kInvalid,
                     "missing required field: template_path or template_content"},
        DispatchCase{"review_template", "material.review_template", "{}", kInvalid,
                     "missing required field: template_path or template_content"},
        DispatchCase{"parse_template_not_found", "material_parse_template",
                     R"({"template_path": "no/such/dir/t.mtp"})", ToolErrorKind::NotFound,
                     "template not found: no/such/dir/t.mtp"},
        DispatchCase{"validate_recipe", "material_validate_recipe", R"({"recipe": null})", kInvalid,
                     "recipe must be a JSON object"},
        DispatchCase{"build_template", "material.build_template", R"({"recipe": {}})", kInvalid,
                     "recipe.template must be an object"},
        DispatchCase{"normalize_surface", "material_normalize_surface", "{}", kInvalid,
                     "missing required field: surface_path or surface_content"}),
    jtf::testing::name_from(&DispatchCase::label));

// Each row is tried under both names with an empty object. Success is allowed, but any failure
// must not be UnknownCommand. A failure message must also not contain the dotted mcp_name, which
// ties error text to the wire name.
TEST(Dispatcher, EveryListedToolIsRoutedUnderBothNames) {
  for (const ToolDescriptor& tool : tool_table()) {
    for (std::string_view name : {tool.wire_name, tool.mcp_name}) {
      auto result = dispatch_tool(name, Json::object());
      if (!result) {
        EXPECT_NE(result.error().kind, ToolErrorKind::UnknownCommand) << name;
        EXPECT_EQ(result.error().message.find(tool.mcp_name), std::string::npos) << result.error().message;
      }
    }
  }
}

// The empty object, an object with a null and extra fields, and a bare array all succeed and give
// identical results. The schema field pins down which metadata document is returned.
TEST(Dispatcher, EngineMetadataIgnoresItsArguments) {
  auto plain = dispatch_tool("material_engine_metadata", Json::object());
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  EXPECT_EQ((*plain)["schema"], "qv.material.engine_compat/v1alpha1");
  auto noisy = dispatch_tool("material.engine_metadata", parse_or_fail(R"({"template_path": null, "x": [1, 2]})"));
  ASSERT_TRUE(noisy.has_value());
  EXPECT_EQ(*noisy, *plain);
  auto not_an_object = dispatch_tool("material_engine_metadata", parse_or_fail("[true]"));
  ASSERT_TRUE(not_an_object.has_value());
  EXPECT_EQ(*not_an_object, *plain);
}

// display() returns the message unchanged for each of the four kinds, including OS detail embedded
// in the text.
TEST(ToolErrorDisplay, IsTheMessageForEveryKind) {
  for (ToolErrorKind kind :
       {ToolErrorKind::InvalidInput, ToolErrorKind::Io, ToolErrorKind::NotFound, ToolErrorKind::UnknownCommand}) {
    const ToolError error{kind, "read template 'a.mtp': No such file or directory (os error 2)"};
    EXPECT_EQ(error.display(), error.message);
  }
}

}  // namespace
}  // namespace kesto
