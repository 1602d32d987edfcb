// The .msfc records: exact file bytes, the value form, reading both forms and
// the reading errors a hand-edited package runs into.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "json_text_files/case_names.h"
#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"
#include "json_text_files/typed_record.h"
#include "surface_package/surface_package.h"

namespace kesto {
namespace {

using jtf::Json;
using jtf::testing::parse_or_fail;

// Reads a fixture from SURFACE_PACKAGE_FIXTURES_DIR. A failed read is recorded and yields an empty
// string, so the comparison fails instead of the test crashing.
std::string fixture_text(const std::string& name) {
  auto text = jtf::read_utf8_file(std::string(SURFACE_PACKAGE_FIXTURES_DIR) + "/" + name);
  EXPECT_TRUE(text) << name;
  return text ? *text : std::string();
}

// The package that written.msfc holds, built field by field.
MaterialSurfacePackage sample_package() {
  // The sample exercises what a writer can get wrong: non-ASCII labels, a tab in a comment, and
  // nested JSON with float and integer numbers. It also has a null default, present and absent
  // range and comment, an empty group, indented pass code, and diagnostics with and without a
  // position.
  MaterialSurfacePackage package;
  package.format = std::string(kSurfacePackageFormat);
  package.compiled_at = "2026-01-02T03:04:05.678+01:00";
  package.source_hash = "fnv1a64:0123456789abcdef";
  package.template_name = "Rock";
  package.shading_model = "Standard";
  package.material_effect_type = "None";
  package.material_usage = {"Static", "Skinned"};
  package.render_queue = -1;
  package.sort_key = 0;
  package.support_bloom = true;
  package.render_state["ZWrite"] = "On";
  package.render_state["Cull"] = parse_or_fail(R"({"Back": 2.0, "A": [1, "é"]})");
  package.parameter_table = {
      {"BaseColor", "Base Colour", "Color", parse_or_fail("[1.0, 0.5, 0, -1]"), true, std::nullopt, std::nullopt},
      {"Roughness", "Roughness ☃", "Range", Json(0.5), false, std::array<double, 2>{0.0, 1.0}, "tab\there"},
      {"Hidden", "", "2D", Json(nullptr), true, std::nullopt, std::nullopt},
  };
  package.group_infos = {{"Surface", {"BaseColor", "Roughness"}}, {"Empty", {}}};
  package.passes["Forward"] = {{{"normal"}, {}},
                               "float a = 1;\n    float b = \"q\";",
                               "surface.normalWS = input.normal;",
                               "float a = 1;\nfloat b = \"q\";",
                               "output.SMP_NORMALWS = input.normal;"};
  package.passes["Bloom"] = {{{}, {"uv0"}}, "", "surface.emissive = 1;", "", "output.emissive = 1;"};
  package.custom_funcs = {{"shared_include", "shared", "float4 Tint(float4 c) { return c; }"}};
  package.diagnostics = {{"warning", "surface.tag.unknown", "unknown tag 'Foo'", std::nullopt, std::nullopt},
                         {"info", "surface.note", "kept", 3u, 7u}};
  return package;
}

TEST(PackageFileForm, IsByteForByteTheExpectedFile) {
  auto text = material_surface_package_file_text(sample_package());
  ASSERT_TRUE(text) << text.error();
  // Any change in key order, indentation, escaping or number format changes the bytes and fails
  // here.
  EXPECT_EQ(*text, fixture_text("written.msfc"));
}

TEST(PackageFileForm, ReadsBackToThePackageWritten) {
  auto package = deserialize_material_surface_package(fixture_text("written.msfc"));
  ASSERT_TRUE(package) << package.error().display();
  EXPECT_EQ(*package, sample_package());
  // Number kinds survive: 2.0 stays a float, 1 an integer.
  EXPECT_TRUE(package->render_state.at("Cull").at("Back").is_number_float());
  EXPECT_TRUE(package->parameter_table[0].default_value[2].is_number_integer());
}

TEST(PackageValueForm, HasTheFileFormsKeysAndOmissions) {
  // The value form must equal the parsed file, so both forms write the same keys and leave out the
  // same absent ones.
  EXPECT_EQ(jtf::to_json_value(sample_package()), parse_or_fail(fixture_text("written.msfc")));
  // The compact value form comes out with keys in alphabetical order. It writes instance_visible
  // false, keeps 0.0 with its fraction, escapes the tab and leaves the snowman as raw UTF-8.
  EXPECT_EQ(jtf::write_compact(jtf::to_json_value(sample_package().parameter_table[1])),
            R"({"comment":"tab\there","default":0.5,"instance_visible":false,"name":"Roughness",)"
            R"("range":[0.0,1.0],"type":"Range","ui_label":"Roughness ☃"})");
}

// ---- reading -----------------------------------------------------------------------

const std::vector<std::pair<std::string, std::string>>& minimal_members() {
  // Every required member with the smallest value the reader accepts. The object form uses the
  // names, and the positional test relies on this order matching the record's fields.
  static const std::vector<std::pair<std::string, std::string>> members = {
      {"format", R"("MaterialSurfacePackage/v1alpha1")"},
      {"compiled_at", R"("")"},
      {"source_hash", R"("")"},
      {"template_name", R"("t")"},
      {"shading_model", R"("")"},
      {"material_effect_type", R"("")"},
      {"material_usage", "[]"},
      {"supported_render_pass", "[]"},
      {"render_queue", "0"},
      {"sort_key", "0"},
      {"support_bloom", "false"},
      {"render_state", "{}"},
      {"parameter_table", "[]"},
      {"group_infos", "[]"},
      {"passes", "{}"},
      {"custom_funcs", "[]"},
      {"diagnostics", "[]"},
  };
  return members;
}

// A minimal package object whose members named in `overrides` hold the given
// values instead (an empty value leaves the member out), with `extra` members appended.
std::string package_with(const std::vector<std::pair<std::string, std::string>>& overrides,
                         const std::string& extra = "") {
  // Each override replaces the member of the same name, with the last match winning, and an empty
  // value drops the member. Extra text is pasted raw after the last member, so it can add or
  // repeat keys. An empty key matches nothing, so package_with("", "") is the minimal object.
  std::string text = "{";
  for (const auto& [name, original] : minimal_members()) {
    std::string used = original;
    for (const auto& [key, value] : overrides) {
      if (key == name) used = value;
    }
    if (used.empty()) continue;
    if (text.size() > 1) text += ", ";
    text += "\"" + name + "\": " + used;
  }
  if (!extra.empty()) text += ", " + extra;
  return text + "}";
}

std::string package_with(const std::string& key, const std::string& value, const std::string& extra = "") {
  return package_with({{key, value}}, extra);
}

// A complete parameter spec; cases cut off its closing brace with substr to append a range.
const std::string kSpec = R"({"name": "p", "ui_label": "P", "type": "float", "default": 1})";

struct ReadCase {
  const char* what;
  std::string text;
  const char* message;  // "" when the text must read
};

// Lets gtest print a case by its label instead of its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class PackageReading : public testing::TestWithParam<ReadCase> {};

// Accepted texts must read, and rejected ones must carry both the exact message and a position.
TEST_P(PackageReading, GivesTheReadersVerdict) {
  const auto& c = GetParam();
  auto package = deserialize_material_surface_package(c.text);
  if (std::string(c.message).empty()) {
    EXPECT_TRUE(package) << c.what << ": " << (package ? "" : package.error().display());
  } else {
    ASSERT_FALSE(package) << c.what;
    EXPECT_EQ(package.error().message, c.message) << c.what;
    EXPECT_TRUE(package.error().position.has_value()) << c.what;
  }
}

// Unknown keys, even a differently cased Format, are ignored, while a known field given twice is
// an error. Numbers must fit the field's type: render_queue reads -1 but rejects 1.5 and 2^63, and
// a negative line fails as usize. A spec read as an array needs all seven elements, and a
// three-item range is reported as trailing characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageReading,
    testing::Values(
        ReadCase{"minimal object", package_with("", ""), ""},
        ReadCase{"empty object", "{}", "missing field `format`"},
        ReadCase{"no diagnostics", package_with("diagnostics", ""), "missing field `diagnostics`"},
        ReadCase{"not a record", R"("x")", "invalid type: string \"x\", expected struct MaterialSurfacePackage"},
        ReadCase{"format twice", package_with("", "", R"("format": "MaterialSurfacePackage/v1alpha1")"),
                 "duplicate field `format`"},
        ReadCase{"unknown keys", package_with("", "", R"("extra": {"a": [1, 2.5, null]}, "Format": 1)"), ""},
        ReadCase{"trailing text", package_with("", "") + " x", "trailing characters"},
        ReadCase{"negative queue", package_with("render_queue", "-1"), ""},
        ReadCase{"fractional queue", package_with("render_queue", "1.5"),
                 "invalid type: floating point `1.5`, expected i64"},
        ReadCase{"queue too large", package_with("render_queue", "9223372036854775808"),
                 "invalid value: integer `9223372036854775808`, expected i64"},
        ReadCase{"spec without default",
                 package_with("parameter_table", R"([{"name": "p", "ui_label": "P", "type": "float"}])"),
                 "missing field `default`"},
        ReadCase{"spec array of seven", package_with("parameter_table", R"([["p", "P", "float", 1, false, null, null]])"),
                 ""},
        ReadCase{"spec array of four", package_with("parameter_table", R"([["p", "P", "float", 1]])"),
                 "invalid length 5, expected struct SurfaceParameterSpec with 7 elements"},
        ReadCase{"spec array of three", package_with("parameter_table", R"([["p", "P", "float"]])"),
                 "invalid length 3, expected struct SurfaceParameterSpec with 7 elements"},
        ReadCase{"range of one", package_with("parameter_table", "[" + kSpec.substr(0, kSpec.size() - 1) + R"(, "range": [1]}])"),
                 "invalid length 1, expected an array of length 2"},
        ReadCase{"range of three",
                 package_with("parameter_table", "[" + kSpec.substr(0, kSpec.size() - 1) + R"(, "range": [0, 1, 2]}])"),
                 "trailing characters"},
        ReadCase{"negative line",
                 package_with("diagnostics", R"([{"severity": "info", "code": "c", "message": "m", "line": -3}])"),
                 "invalid value: integer `-3`, expected usize"}),
    jtf::testing::name_from(&ReadCase::what));

TEST(PackageReading, ReadsThePositionalFormAndKeepsTheLastRepeatedEntry) {
  // Builds the positional form: the minimal values in member order inside one array.
  std::string array = "[";
  for (const auto& [name, value] : minimal_members()) array += (array.size() > 1 ? ", " : "") + value;
  auto package = deserialize_material_surface_package(array + "]");
  ASSERT_TRUE(package) << package.error().display();
  EXPECT_EQ(package->template_name, "t");
  // One element more than the record holds is rejected as trailing characters.
  auto too_long = deserialize_material_surface_package(array + ", 1]");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message, "trailing characters");

  // Ends inside the ps_runtime_code string so each use can finish it with its own text.
  const std::string pass = R"({"requires": [[], []], "vs_surface_code": "", "ps_surface_code": "", )"
                           R"("vs_runtime_code": "", "ps_runtime_code": ")";
  // Keys repeated inside a map, here passes and render_state, read without error and the last
  // entry wins, unlike a repeated top-level field.
  auto repeated = deserialize_material_surface_package(
      package_with({{"passes", R"({"A": )" + pass + R"(first"}, "A": )" + pass + R"(second"}})"},
                    {"render_state", R"({"Cull": 1, "Cull": "Back"})"}}));
  ASSERT_TRUE(repeated) << repeated.error().display();
  EXPECT_EQ(repeated->render_state.at("Cull"), Json("Back"));
  ASSERT_EQ(repeated->passes.size(), 1u);
  EXPECT_EQ(repeated->passes.at("A").ps_runtime_code, "second");
}

// A present null default stays a JSON null, null range and comment become empty, and an absent
// instance_visible reads as true.
TEST(PackageReading, DefaultsAndNullsOfAParameterSpec) {
  auto spec = jtf::read_record_from_text<SurfaceParameterSpec>(
      R"({"name": "p", "ui_label": "P", "type": "float", "default": null, "range": null, "comment": null})");
  ASSERT_TRUE(spec) << spec.error().display();
  EXPECT_TRUE(spec->instance_visible);
  EXPECT_TRUE(spec->default_value.is_null());
  EXPECT_FALSE(spec->range);
  EXPECT_FALSE(spec->comment);
  // Written without the defaulted and absent keys, `instance_visible` true included.
  std::string text;
  PrettyJsonWriter writer(text);
  // The null default is still written; indentation is two spaces and the text ends at the closing
  // brace with no newline.
  ASSERT_TRUE(write_surface_parameter_spec(*spec, writer));
  EXPECT_EQ(text, "{\n  \"name\": \"p\",\n  \"ui_label\": \"P\",\n  \"type\": \"float\",\n  \"default\": null\n}");
}

}  // namespace
}  // namespace kesto
