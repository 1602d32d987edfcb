/*
 * Tests parse_template end to end. Each run loads an .mtp document from a fixture path or inline
 * text, builds the template summary, serializes it and compares the JSON with expected output. The
 * full fixture with default switches is the baseline. Switch tests patch the baseline's "template"
 * section rather than keep their own expected files, which shows that each switch changes only its
 * own fields. Table tests read single fields by JSON pointer, and the error tests check kind and
 * message for a non-object root, missing input and a missing file.
 */
#include "template/parse_summary.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"
#include "json_text_files/files.h"

namespace {

using jtf::Json;

// Joins the fixture directory macro and a file name with a slash.
std::string fixture(const std::string& name) { return std::string(KESTO_TEMPLATE_FIXTURES) + "/" + name; }

using jtf::testing::parse_or_fail;

// A missing file records a failure and yields a null Json, so the later comparison fails instead
// of dereferencing an empty optional.
Json read_fixture_json(const std::string& name) {
  auto text = jtf::read_utf8_file(fixture(name));
  EXPECT_TRUE(text.has_value()) << name;
  return text ? parse_or_fail(*text) : Json();
}

// Parsing and serializing can each fail; each failure is recorded and a null Json is returned, so
// the caller's comparison still runs.
Json run(const kesto::ParseTemplateArgs& args) {
  auto result = kesto::parse_template(args);
  // gtest evaluates the streamed message only when the check fails, so error() is read only when
  // there is no value.
  EXPECT_TRUE(result.has_value()) << result.error().message;
  if (!result) return Json();
  auto written = kesto::serialize_parse_template_result(*result);
  EXPECT_TRUE(written.has_value());
  return written ? std::move(*written) : Json();
}

// Only template_content is set; every switch keeps its default and no path is read.
kesto::ParseTemplateArgs inline_args(std::string content) {
  kesto::ParseTemplateArgs args;
  args.template_content = std::move(content);
  return args;
}

// Prints both sides pretty on a mismatch, so a large summary can be compared by eye.
void expect_same_json(const Json& actual, const Json& expected) {
  EXPECT_EQ(actual, expected) << "actual:\n"
                              << jtf::write_pretty(actual) << "\nexpected:\n"
                              << jtf::write_pretty(expected);
}

kesto::ParseTemplateArgs full_args() {
  kesto::ParseTemplateArgs args;
  args.template_path = fixture("full.mtp");
  return args;
}

// template_path depends on where the fixtures live, so it is written in after reading instead of
// being stored in the file.
Json full_expected() {
  Json expected = read_fixture_json("full.expected.json");
  expected["template"]["identity"]["template_path"] = fixture("full.mtp");
  return expected;
}

TEST(ParseTemplate, FullTemplateWithDefaultSwitches) { expect_same_json(run(full_args()), full_expected()); }

// An inline empty object is a valid document, and every field takes its default.
TEST(ParseTemplate, EmptyObjectGivesEveryDefault) {
  expect_same_json(run(inline_args("{}")), read_fixture_json("empty.expected.json"));
}

TEST(ParseTemplate, EachSwitchChangesOnlyItsPart) {
  struct Case {
    const char* name;
    std::function<void(kesto::ParseTemplateArgs&)> set;
    std::function<void(Json&)> expect;
  };
  // Each case moves one switch away from its default and patches only the fields that switch
  // controls; the rest of the baseline must match unchanged.
  const std::vector<Case> cases = {
      {"include_graph false",
       [](auto& a) { a.include_graph = false; },
       [](Json& t) {
         // Without the graph, the main connections are empty for all three families.
         t["authoring"]["main_connections"] = {{"Forward", Json::array()}, {"Bloom", Json::array()},
                                               {"Mask", Json::array()}};
       }},
      {"include_shader_ir false",
       [](auto& a) { a.include_shader_ir = false; },
       [](Json& t) {
         // Skipping shader IR empties the render state and both stage element lists and counts
         // zero stages.
         Json& ir = t["shader_ir"];
         ir["render_state"] = Json::object();
         ir["vs_msp_elements"] = Json::array();
         ir["ps_msp_elements"] = Json::array();
         ir["used_stage_count"] = 0;
         const Json off = {{"vs", false}, {"ps", false}};
         // All three families report no vs or ps when shader IR is skipped.
         ir["material_surface_shader_presence"] = {{"Forward", off}, {"Bloom", off}, {"Mask", off}};
       }},
      {"include_runtime_variant_summary false",
       [](auto& a) { a.include_runtime_variant_summary = false; },
       [](Json& t) { t["runtime"]["variant_axes"]["special_effect_axis"] = false; }},
      {"include_parameter_defaults false",
       [](auto& a) { a.include_parameter_defaults = false; },
       [](Json& t) {
         // Defaults are set to null in the flat list and in every grouped listing, because both
         // are built with the same switch.
         for (auto& p : t["parameters"]["exported"]) p["default_value"] = nullptr;
         for (auto& g : t["parameters"]["grouped_exported"]) {
           for (auto& p : g["parameters"]) p["default_value"] = nullptr;
         }
       }},
      {"include_custom_functions true", [](auto& a) { a.include_custom_functions = true; }, [](Json&) {}},
      {"include_hlsl_exportability false",
       [](auto& a) { a.include_hlsl_exportability = false; },
       [](Json& t) {
         // Turning exportability off gives the record's empty form, not a missing key.
         t["capabilities"]["hlsl_export_route"] = {{"generator_api", ""},
                                                   {"compile_api", ""},
                                                   {"debug_dump_route", ""},
                                                   {"engine_route_available", false},
                                                   {"vesk_route_available", false}};
       }},
  };
  for (const auto& c : cases) {
    // Tags every failure in the loop with the case name.
    SCOPED_TRACE(c.name);
    // Each case starts from fresh args and a fresh baseline, so one case's changes do not carry
    // into the next.
    auto args = full_args();
    c.set(args);
    Json expected = full_expected();
    c.expect(expected["template"]);
    expect_same_json(run(args), expected);
  }
}

// The review asks for no HLSL exportability: the route is its empty form, the
// three texts empty and both booleans false; asked for, it is the full record.
TEST(ParseTemplate, ReviewSwitchesGiveTheEmptyRoute) {
  // Custom functions stay off in both runs, so only the exportability switch differs between them.
  auto args = full_args();
  args.include_custom_functions = false;
  args.include_hlsl_exportability = false;
  const Json route = run(args)["template"]["capabilities"]["hlsl_export_route"];
  expect_same_json(route, parse_or_fail(R"({"generator_api": "", "compile_api": "", "debug_dump_route": "",
                                   "engine_route_available": false, "vesk_route_available": false})"));

  // Reusing args keeps include_custom_functions false, which shows the full record does not depend
  // on it.
  args.include_hlsl_exportability = true;
  const Json full = run(args)["template"]["capabilities"]["hlsl_export_route"];
  expect_same_json(full, parse_or_fail(R"json({"generator_api": "qv_plugin_material::hlsl_exporter::export_hlsl",
                                      "compile_api": "N/A (text export only)",
                                      "debug_dump_route": "AST-based material-surface HLSL generator",
                                      "engine_route_available": true, "vesk_route_available": true})json"));
}

// One table row: a document, a JSON pointer and the expected JSON text found at that pointer.
struct DocumentCase {
  const char* name;
  const char* document;
  const char* pointer;  // into the result's "template"
  const char* expected;
};

// Render queue rows: Shader.RenderQueue is used only when it is an integer (negatives kept).
// Otherwise Globalsetting.RenderQueue.Value is used when it is an integer wrapped in an object.
// Otherwise the result is 1000. 9223372036854775808 is one past the signed 64-bit maximum, so it
// falls to 1000, as do 5.0 and an unwrapped 3000. SortKey follows the same order with default 100.
// MaterialUsage must be an array of texts, else it becomes StaticModel and SkeletonModel, and
// empty texts are kept.
TEST(ParseTemplate, DocumentEdgeCases) {
  // Shading model comes from Shader.MaterialSurface or the Main node's text properties, never from
  // directly under Shader, and defaults to Unknown. Forward is present with Forward or
  // TransparentStickerForward (exact case), and Mask with TransparentStickerPostPass. Bloom is
  // present unless the model is exactly OceanWater. used_stage_count counts array elements of any
  // kind, and an object counts zero. The render state keeps only known keys, including null
  // values.
  const std::vector<DocumentCase> cases = {
      {"negative render queue", R"({"Shader": {"RenderQueue": -5}})", "/authoring/render_queue", "-5"},
      {"float render queue falls back to Globalsetting",
       R"({"Shader": {"RenderQueue": 2500.0}, "Globalsetting": {"RenderQueue": {"Value": 3000}}})",
       "/authoring/render_queue", "3000"},
      {"text render queue falls back to Globalsetting",
       R"({"Shader": {"RenderQueue": "2500"}, "Globalsetting": {"RenderQueue": {"Value": -7}}})",
       "/authoring/render_queue", "-7"},
      {"Globalsetting value too large", R"({"Globalsetting": {"RenderQueue": {"Value": 9223372036854775808}}})",
       "/authoring/render_queue", "1000"},
      {"Globalsetting float value", R"({"Globalsetting": {"RenderQueue": {"Value": 5.0}}})",
       "/authoring/render_queue", "1000"},
      {"Globalsetting value not wrapped", R"({"Globalsetting": {"RenderQueue": 3000}})", "/authoring/render_queue",
       "1000"},
      {"sort key from Shader", R"({"Shader": {"SortKey": 12}})", "/authoring/sort_key", "12"},
      {"sort key from Globalsetting", R"({"Globalsetting": {"SortKey": {"Value": 4}}})", "/authoring/sort_key", "4"},
      {"sort key default", R"({"Shader": {"SortKey": 1.5}})", "/authoring/sort_key", "100"},
      {"usage of numbers gives the default", R"({"Shader": {"MaterialUsage": [1, 2]}})", "/authoring/material_usage",
       R"(["StaticModel", "SkeletonModel"])"},
      {"usage as a single text gives the default", R"({"Shader": {"MaterialUsage": "StaticModel"}})",
       "/authoring/material_usage", R"(["StaticModel", "SkeletonModel"])"},
      {"usage keeps an empty text", R"({"Shader": {"MaterialUsage": ["", "Particle"]}})",
       "/authoring/material_usage", R"(["", "Particle"])"},
      {"variant axes follow the defaults", R"({"Shader": {"SupportedRenderPass": []}})", "/runtime/variant_axes",
       R"({"material_usage": ["StaticModel", "SkeletonModel"], "render_pass": ["Forward", "Bloom",
           "TransparentStickerForward"], "material_effect": "Default", "special_effect_axis": true})"},
      {"empty shading model is kept", R"({"Shader": {"MaterialSurface": {"ShadingModel": ""}}})",
       "/authoring/shading_model", R"("")"},
      {"shading model directly under Shader is not read", R"({"Shader": {"ShadingModel": "Phong"}})",
       "/authoring/shading_model", R"("Unknown")"},
      {"shading model from the Main node",
       R"({"nodes": [{"name": "Main", "property": [{"Name": "ShadingModel", "Value": "Fur"}]}]})",
       "/authoring/shading_model", R"("Fur")"},
      {"non-text Main property is ignored",
       R"({"nodes": [{"name": "Main", "property": [{"Name": "MaterialEffectType", "Value": 3}]}]})",
       "/authoring/material_effect", R"("Default")"},
      {"material effect from the Main node",
       R"({"nodes": [{"name": "Main", "property": [{"Name": "MaterialEffectType", "Value": "DrawDecal"}]}]})",
       "/authoring/material_effect", R"("DrawDecal")"},
      {"only Mask pass", R"({"Shader": {"SupportedRenderPass": ["Mask"]}})",
       "/shader_ir/material_surface_shader_presence",
       R"({"Forward": {"vs": false, "ps": false}, "Bloom": {"vs": true, "ps": true},
           "Mask": {"vs": false, "ps": false}})"},
      {"lower-case forward does not count", R"({"Shader": {"SupportedRenderPass": ["forward"]}})",
       "/shader_ir/material_surface_shader_presence/Forward", R"({"vs": false, "ps": false})"},
      {"sticker forward alone", R"({"Shader": {"SupportedRenderPass": ["TransparentStickerForward"]}})",
       "/shader_ir/material_surface_shader_presence/Forward", R"({"vs": true, "ps": true})"},
      {"sticker post pass sets Mask", R"({"Shader": {"SupportedRenderPass": ["TransparentStickerPostPass"]}})",
       "/shader_ir/material_surface_shader_presence/Mask", R"({"vs": true, "ps": true})"},
      {"OceanWater has no bloom", R"({"Shader": {"MaterialSurface": {"ShadingModel": "OceanWater"}}})",
       "/shader_ir/material_surface_shader_presence/Bloom", R"({"vs": false, "ps": false})"},
      {"oceanwater in lower case keeps bloom", R"({"Shader": {"MaterialSurface": {"ShadingModel": "oceanwater"}}})",
       "/shader_ir/material_surface_shader_presence/Bloom", R"({"vs": true, "ps": true})"},
      {"samplers of any kind are counted", R"({"Shader": {"MaterialSurface": {"Sampler2Ds": [1, "a", {}]}}})",
       "/shader_ir/used_stage_count", "3"},
      {"sampler object counts nothing", R"({"Shader": {"MaterialSurface": {"Sampler2Ds": {"a": 1}}}})",
       "/shader_ir/used_stage_count", "0"},
      {"render state keeps null values only of known keys",
       R"({"Shader": {"MaterialSurface": {"RenderState": {"CullMode": null, "Other": 1}}}})",
       "/shader_ir/render_state", R"({"cull_mode": null})"},
      {"render state that is no object", R"({"Shader": {"MaterialSurface": {"RenderState": [1]}}})",
       "/shader_ir/render_state", "{}"},
      {"empty Shader counts as present", R"({"Shader": {}})", "/identity/has_shader_payload", "true"},
      {"null Shader counts as absent", R"({"Shader": null})", "/identity/has_shader_payload", "false"},
      {"array Shader counts as absent", R"({"Shader": [], "TemplateParameters": [1]})",
       "/capabilities/can_create_instance", "false"},
      {"empty Shader is not enough to create an instance", R"({"Shader": {}, "TemplateParameters": []})",
       "/capabilities/can_create_instance", "false"},
      {"any parameter element allows an instance", R"({"Shader": {}, "TemplateParameters": [null]})",
       "/capabilities/can_create_instance", "true"},
      {"connections alone are a graph payload", R"({"connections": [{}], "nodes": []})",
       "/identity/has_graph_payload", "true"},
      {"Main node with an empty name", R"({"nodes": [{"name": "", "description": {"ExpressionType":
           "MaterialExpression"}}]})",
       "/authoring/main_node", R"({"exists": true, "name": "", "node_kind": "MaterialExpression"})"},
      {"Main node found by group keeps default name and kind",
       R"({"nodes": [{"name": 3, "description": {"Group": "Main/Root_CustomLight", "ExpressionType": 1}}]})",
       "/authoring/main_node", R"({"exists": true, "name": "Main", "node_kind": "MaterialExpression"})"},
      {"numeric Main id matches connections without a text target",
       R"({"nodes": [{"name": "Main", "id": 5}],
           "connections": [{"inputnodeid": 5, "inputslot": "漫反射"}, {"inputnodeid": "5", "inputslot": "高光"}],
           "Shader": {"MaterialSurface": {"ShadingModel": "Phong"}}})",
       "/authoring/main_connections/Forward", R"(["Diffuse"])"},
      {"slots outside the shading model's lists are dropped",
       R"({"nodes": [{"name": "Main", "id": "m"}],
           "connections": [{"inputnodeid": "m", "inputslot": "FurNoise"}, {"inputnodeid": "m", "inputslot": "Mask"},
                           {"inputnodeid": "m", "inputslot": "VertexClipOffset"}],
           "Shader": {"MaterialSurface": {"ShadingModel": "Fur"}}})",
       "/authoring/main_connections",
       R"({"Forward": ["FurNoise", "VertexClipOffset"], "Bloom": ["VertexClipOffset"],
           "Mask": ["Mask", "VertexClipOffset"]})"},
      {"unknown shading model connects nothing",
       R"({"nodes": [{"name": "Main", "id": "m"}], "connections": [{"inputnodeid": "m", "inputslot": "Diffuse"}]})",
       "/authoring/main_connections", R"({"Forward": [], "Bloom": [], "Mask": []})"},
  };
  // Payload rows: any object Shader is present, even empty, while null or an array is not. An
  // instance needs an object Shader and a non-empty TemplateParameters. Connections alone make a
  // graph payload. The Main node keeps a text name, even an empty one, else "Main". Connections
  // are reduced to the slots the shading model's family lists, and an unknown model connects
  // nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json result = run(inline_args(c.document));
    const Json& summary = result["template"];
    const Json::json_pointer pointer(c.pointer);
    // A missing path stops the case here, before at() is reached.
    ASSERT_TRUE(summary.contains(pointer));
    expect_same_json(summary.at(pointer), parse_or_fail(c.expected));
  }
}

TEST(ParseTemplate, RootThatIsNoObjectIsRefused) {
  // Arrays, numbers, text and null are all refused; only an object root is accepted.
  for (const char* document : {"[]", "[{}]", "42", "\"text\"", "null"}) {
    auto result = kesto::parse_template(inline_args(document));
    ASSERT_FALSE(result.has_value()) << document;
    EXPECT_EQ(result.error().kind, kesto::ToolErrorKind::InvalidInput);
    EXPECT_EQ(result.error().message, ".mtp root is not an object");
  }
}

TEST(ParseTemplate, LoaderErrorsPassUnchanged) {
  // With neither path nor content set, the loader's error is returned as it is.
  auto missing = kesto::parse_template(kesto::ParseTemplateArgs{});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, kesto::ToolErrorKind::InvalidInput);
  EXPECT_EQ(missing.error().message, "missing required field: template_path or template_content");

  kesto::ParseTemplateArgs args;
  // The path is padded with spaces, and the NotFound message names it without them.
  args.template_path = " " + fixture("no-such.mtp") + " ";
  auto not_found = kesto::parse_template(args);
  ASSERT_FALSE(not_found.has_value());
  EXPECT_EQ(not_found.error().kind, kesto::ToolErrorKind::NotFound);
  EXPECT_EQ(not_found.error().message, "template not found: " + fixture("no-such.mtp"));
}

TEST(ParseTemplate, InlineContentIsNamedByTheLabel) {
  auto args = inline_args("{}");
  // For inline content, the label names the template: template_path wraps it as <inline:...> and
  // template_name is its stem, rock from looks/rock.mtp.
  args.template_label = "looks/rock.mtp";
  const Json identity = run(args)["template"]["identity"];
  EXPECT_EQ(identity["template_path"], "<inline:looks/rock.mtp>");
  EXPECT_EQ(identity["template_name"], "rock");
}

}  // namespace
