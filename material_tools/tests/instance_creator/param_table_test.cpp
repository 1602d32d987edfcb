// The Paramtable: value checks per type, override matching, texture paths and
// sampler merging, and the packed border colour.

#include "instance_creator/param_table.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"

namespace kesto {
namespace {

using jtf::Json;
using jtf::testing::parse_or_fail;

// ---- border colour ---------------------------------------------------------------

struct ColorCase {
  const char* label;
  const char* value;  // JSON text
  // Left empty when parse_border_color must refuse the value; otherwise it holds the packed 32-bit
  // colour the call must return.
  std::optional<std::uint32_t> expected;
};
// Lets gtest print a failing parameter by its label instead of dumping the struct's bytes.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.label; }

class BorderColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(BorderColor, DecodesTheThreeFormsAndNothingElse) {
  // Each case is parsed to JSON first, so only parse_border_color's own handling is under test;
  // the streamed text names the input when the optionals differ.
  EXPECT_EQ(parse_border_color(parse_or_fail(GetParam().value)), GetParam().expected) << GetParam().value;
}

// Packed layout, traced: the text "255,128,0,64" fills bytes from the top down, giving 0xFF800040,
// the same value as the integer 4286578752. Arrays put the fourth number on top and the first
// three below it, so [1.0, 0.5, 0.0, 0.25] scales to 64, 255, 128, 0 and packs as 0x40FF8000.
// [255, 128, 0, 64] gives that same value because any number above 1.0 switches the array to
// bytes. [-3, 300, 0, 0] clamps to 0x0000FF00, and 2^32 + 1 keeps only its low bit.
INSTANTIATE_TEST_SUITE_P(
    Forms, BorderColor,
    ::testing::Values(
        // Integers keep their low 32 bits; negative integers and floats are no colour.
        ColorCase{"packed_integer", "4286578752", 4286578752u},
        ColorCase{"integer_low_bits_zero", "4294967296", 0u},
        ColorCase{"integer_low_bits_one", "4294967297", 1u},
        ColorCase{"negative_integer", "-1", std::nullopt},
        ColorCase{"float_number", "16.0", std::nullopt},
        // Text: the first part goes into the top byte; empty parts are dropped.
        ColorCase{"text", R"("255,128,0,64")", 4286578752u},
        ColorCase{"text_with_spaces_and_empty_part", R"(" 1, 2,, 3 ,4")", 16909060u},
        ColorCase{"text_with_plus_and_leading_zeros", R"("+1,002,3,4")", 16909060u},
        ColorCase{"text_of_three", R"("1,2,3")", std::nullopt},
        ColorCase{"text_of_five", R"("1,2,3,4,5")", std::nullopt},
        ColorCase{"text_part_past_byte", R"("1,256,3,4")", std::nullopt},
        ColorCase{"text_negative_part", R"("1,-2,3,4")", std::nullopt},
        ColorCase{"text_sign_alone", R"("+,1,2,3")", std::nullopt},
        ColorCase{"text_trailing_letter", R"("1,2,3,4x")", std::nullopt},
        ColorCase{"text_part_past_integer", R"("1,2,3,99999999999999999999")", std::nullopt},
        // Arrays: the fourth number goes into the top byte; above 1.0 anywhere means bytes.
        ColorCase{"array_of_fractions", "[1.0, 0.5, 0.0, 0.25]", 1090486272u},
        ColorCase{"array_of_bytes", "[255, 128, 0, 64]", 1090486272u},
        ColorCase{"array_with_a_byte", "[2, 0, 0, 0.5]", 16908288u},
        ColorCase{"array_of_fraction_ones", "[1.0, 1.0, 1.0, 1.0]", 4294967295u},
        ColorCase{"array_of_integer_ones", "[1, 1, 1, 1]", 4294967295u},
        ColorCase{"array_clamped", "[-3, 300, 0, 0]", 0x0000FF00u},
        ColorCase{"array_of_three", "[1, 1, 1]", std::nullopt},
        ColorCase{"array_of_five", "[1, 1, 1, 1, 1]", std::nullopt},
        ColorCase{"array_with_text", R"([1, 1, "1", 1])", std::nullopt},
        ColorCase{"boolean", "true", std::nullopt},
        ColorCase{"null", "null", std::nullopt},
        ColorCase{"object", "{}", std::nullopt}),
    jtf::testing::name_from(&ColorCase::label));

// ---- template samplers and exported parameters -------------------------------------

TEST(TemplateSamplers, FirstDefinitionWinsAndUnreadableFieldsTakeDefaults) {
  // Entries that are not objects (7) or have a non-string Name (3) are skipped, and the later
  // duplicate "albedo" is ignored. Unreadable fields fall back to defaults: MagFilter 5, the
  // three-part BorderColor, the text bias "x" and the negative anisotropy. An empty AddressU
  // string still counts as readable, and 4294967300 keeps its low 32 bits, 4.
  const Json surface = parse_or_fail(R"({"Sampler2Ds": [
    7,
    {"Name": 3, "MinFilter": "FILTER_POINT"},
    {"Name": "albedo", "MinFilter": "FILTER_POINT", "MagFilter": 5, "AddressU": "", "MipmapLODBias": -1,
     "BorderColor": "1,2,3", "OptionalAnisotropicFilter": 4294967300},
    {"Name": "albedo", "MinFilter": "FILTER_ANISOTROPIC"},
    {"Name": "normal", "MipmapLODBias": "x", "BorderColor": [1.0, 0.5, 0.0, 0.25], "OptionalAnisotropicFilter": -1}
  ]})");
  const TemplateSamplerMap samplers = collect_template_samplers(surface);
  // Only albedo and normal survive; a larger count would mean a refused entry slipped through.
  ASSERT_EQ(samplers.size(), 2u);

  // Starts from default settings, so every field not set here must have kept its default;
  // MinFilter comes from the first albedo entry, not from the FILTER_ANISOTROPIC duplicate.
  SamplerSettings albedo;
  albedo.MinFilter = "FILTER_POINT";
  albedo.AddressU = "";
  albedo.MipmapLODBias = -1.0;
  albedo.OptionalAnisotropicFilter = 4;
  EXPECT_EQ(samplers.at("albedo"), albedo);

  SamplerSettings normal;
  // The fraction array packs to 0x40FF8000 as in the BorderColor cases; every other field of
  // normal was unreadable or absent.
  normal.BorderColor = 1090486272u;
  EXPECT_EQ(samplers.at("normal"), normal);

  // Sampler2Ds must be an array: a single object yields no samplers, and so does a surface without
  // the key.
  EXPECT_TRUE(collect_template_samplers(parse_or_fail(R"({"Sampler2Ds": {"Name": "a"}})")).empty());
  EXPECT_TRUE(collect_template_samplers(parse_or_fail("{}")).empty());
}

TEST(ExportedParameters, NeedStringNameAndTypeAndTakeTheSamplerByName) {
  // Two samplers under different keys, so the result shows whether Name or ExportName selects one.
  TemplateSamplerMap samplers;
  samplers["tex0"].MinFilter = "FILTER_POINT";
  samplers["BaseMap"].MinFilter = "FILTER_ANISOTROPIC";

  // Each is refused: not an object, no Name, a numeric Name, no Type, a numeric Type.
  for (const char* rejected : {"3", R"({"Type": "float"})", R"({"Name": 1, "Type": "float"})",
                               R"({"Name": "a"})", R"({"Name": "a", "Type": 2})"}) {
    EXPECT_FALSE(exported_parameter_from_entry(parse_or_fail(rejected), samplers).has_value()) << rejected;
  }

  // Name is tex0 and ExportName is BaseMap; getting FILTER_POINT rather than FILTER_ANISOTROPIC
  // shows the sampler is looked up by Name.
  auto texture = exported_parameter_from_entry(
      parse_or_fail(R"({"Name": "tex0", "ExportName": "BaseMap", "Type": "tex2d", "Value": "a.png"})"), samplers);
  ASSERT_TRUE(texture.has_value());
  EXPECT_EQ(texture->name, "tex0");
  EXPECT_EQ(texture->export_name, "BaseMap");
  EXPECT_EQ(texture->value, "a.png");
  ASSERT_TRUE(texture->sampler_settings.has_value());
  EXPECT_EQ(texture->sampler_settings->MinFilter, "FILTER_POINT");

  // An empty ExportName is kept as it is, Type is stored verbatim with its spaces and case, a
  // missing Value becomes null, and a name absent from the sampler map gives no sampler settings.
  auto empty_export = exported_parameter_from_entry(
      parse_or_fail(R"({"Name": "k", "ExportName": "", "Type": " Float "})"), samplers);
  ASSERT_TRUE(empty_export.has_value());
  EXPECT_EQ(empty_export->export_name, "");
  EXPECT_EQ(empty_export->type, " Float ");
  EXPECT_TRUE(empty_export->value.is_null());
  EXPECT_FALSE(empty_export->sampler_settings.has_value());

  // A non-string ExportName falls back to the Name, unlike the empty string above.
  auto odd_export = exported_parameter_from_entry(parse_or_fail(R"({"Name": "k", "ExportName": 4, "Type": "x"})"),
                                                  samplers);
  ASSERT_TRUE(odd_export.has_value());
  EXPECT_EQ(odd_export->export_name, "k");
}

// ---- build_param_table -----------------------------------------------------------

ExportedParameter parameter(std::string name, std::string export_name, std::string type, Json value = nullptr,
                            std::optional<SamplerSettings> sampler = std::nullopt) {
  // Fields go in the order name, export name, type, value, sampler.
  return {std::move(name), std::move(export_name), std::move(type), std::move(value), std::move(sampler)};
}

// Bundles the table result with the two out-parameters build_param_table fills, the applied keys
// and the warnings.
struct TableRun {
  ToolResult<std::vector<Json>> table;
  AppliedOverrides applied;
  std::vector<ToolMessage> warnings;
};

TableRun run_table(const std::vector<ExportedParameter>& parameters, const char* overrides_text) {
  const Json overrides_json = parse_or_fail(overrides_text);
  OverrideMap overrides;
  // Every top-level key of the override object becomes one map entry, so overrides_text must be a
  // JSON object.
  for (const auto& [key, value] : overrides_json.items()) overrides.emplace(key, value);
  TableRun run{std::vector<Json>{}, {}, {}};
  // applied and warnings are passed by reference and filled during the build, so they hold what
  // was recorded even when the table is an error.
  run.table = build_param_table(parameters, overrides, run.applied, run.warnings);
  return run;
}

// One parameter, one override under its name: the written entry (compact, so
// float and integer kinds show) or the error message.
std::string one_entry(const ExportedParameter& p, const char* override_text = nullptr) {
  // The override is keyed by the parameter's Name, not its ExportName; with no override text the
  // map is empty.
  const std::string overrides = override_text ? "{\"" + p.name + "\": " + override_text + "}" : "{}";
  const TableRun run = run_table({p}, overrides.c_str());
  if (!run.table) return "error: " + run.table.error().message;
  // A count other than one flags a parameter that was skipped, before its text is compared.
  if (run.table->size() != 1) return "entries: " + std::to_string(run.table->size());
  // Compact text keeps 2.0 apart from 2, which the float checks rely on.
  return jtf::write_compact(run.table->front());
}

struct ValueCase {
  const char* label;
  const char* type;
  const char* template_value;
  const char* override_value;  // nullptr: no override
  // Compact JSON of the single entry, or "error: " followed by the build message.
  const char* expected;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.label; }

class ParamValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ParamValues, AreCheckedByTypeAndWrittenAsFloats) {
  const ValueCase& c = GetParam();
  // Named p but exported as P: the override key uses p, while the written Name and every error
  // message use P.
  const auto p = parameter("p", "P", c.type, parse_or_fail(c.template_value));
  EXPECT_EQ(one_entry(p, c.override_value), c.expected);
}

// Traced: the template value 2 is written as 2.0, a Range type takes -3 although it lies outside 0
// to 1, and a null template with no override fails with the same "override" message an override
// would. The array width comes from the type, 3 for vector3, 2 for float2 and 4 for float4 and
// Color. A scalar, a short array, a text element and an object each get their own message.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParamValues,
    ::testing::Values(
        ValueCase{"float", "float", "2", nullptr, R"({"Name":"P","Type":"float","Value":2.0})"},
        ValueCase{"range_override", "Range(0, 1)", "0.5", "-3", R"x({"Name":"P","Type":"Range(0, 1)","Value":-3.0})x"},
        ValueCase{"float_null", "float", "null", nullptr, "error: parameter override for P must be a number"},
        ValueCase{"float_text_override", "float", "1", R"("1")", "error: parameter override for P must be a number"},
        ValueCase{"vector3", "vector3", "[1, 2, 3]", nullptr, R"({"Name":"P","Type":"vector3","Value":[1.0,2.0,3.0]})"},
        ValueCase{"float2_override", "float2", "null", "[0.5, -1]",
                  R"({"Name":"P","Type":"float2","Value":[0.5,-1.0]})"},
        ValueCase{"float4_scalar_override", "float4", "[1, 1, 1, 1]", "5",
                  "error: parameter override for P must be an array with 4 numbers"},
        ValueCase{"float4_short_override", "float4", "[1, 1, 1, 1]", "[1, 2, 3]",
                  "error: parameter override for P must contain exactly 4 numbers"},
        ValueCase{"color_text_component", "Color", "[1, 1, 1, 1]", R"([1, "2", 3, 4])",
                  "error: parameter override for P must contain only numbers"},
        ValueCase{"float2_object", "float2", "{}", nullptr,
                  "error: parameter override for P must be an array with 2 numbers"}),
    jtf::testing::name_from(&ValueCase::label));

// A non-string template value is written as an empty path, and TEX2DLOD matches in upper case. An
// object override takes its path from "value" or "Value" before "path", so {"value": "c.png",
// "path": 3} succeeds while {"Value": 1, ...} fails. An object with none of these keys keeps the
// template path, and numbers, null and arrays are refused.
INSTANTIATE_TEST_SUITE_P(
    Textures, ParamValues,
    ::testing::Values(
        ValueCase{"tex2d_number", "tex2d", "42", nullptr, R"({"Name":"P","Type":"tex2d","Value":""})"},
        ValueCase{"tex2dlod_path", "TEX2DLOD", R"("a.png")", nullptr,
                  R"({"Name":"P","Type":"TEX2DLOD","Value":"a.png"})"},
        ValueCase{"text_override", "tex2d", R"("a.png")", R"("b.png")",
                  R"({"Name":"P","Type":"tex2d","Value":"b.png"})"},
        // An object without path keys keeps the template path.
        ValueCase{"object_without_path", "tex2d", R"("a.png")", R"({"other": 1})",
                  R"({"Name":"P","Type":"tex2d","Value":"a.png"})"},
        ValueCase{"value_key_before_path", "tex2d", R"("a.png")", R"({"value": "c.png", "path": 3})",
                  R"({"Name":"P","Type":"tex2d","Value":"c.png"})"},
        ValueCase{"value_key_not_text", "tex2d", R"("a.png")", R"({"Value": 1, "path": "d.png"})",
                  "error: texture override for P must use a string path"},
        ValueCase{"number_override", "tex2d", R"("a.png")", "3",
                  "error: texture override for P must be a string or object"},
        ValueCase{"null_override", "tex2d", R"("a.png")", "null",
                  "error: texture override for P must be a string or object"},
        ValueCase{"array_override", "tex2d", R"("a.png")", R"(["a.png"])",
                  "error: texture override for P must be a string or object"}),
    jtf::testing::name_from(&ValueCase::label));

// Sampler override fields are read in declared order, whatever order the keys have.
INSTANTIATE_TEST_SUITE_P(
    SamplerOverrideErrors, ParamValues,
    ::testing::Values(
        ValueCase{"mag_filter_number", "tex2d", "\"\"", R"({"AddressU": 1, "MagFilter": 2})",
                  "error: sampler override field MagFilter must be a string"},
        ValueCase{"address_w_null", "tex2d", "\"\"", R"({"AddressW": null})",
                  "error: sampler override field AddressW must be a string"},
        ValueCase{"lod_bias_text", "tex2d", "\"\"", R"({"OptionalAnisotropicFilter": -1, "MipmapLODBias": "0"})",
                  "error: sampler override field MipmapLODBias must be a number"},
        ValueCase{"border_color_short_text", "tex2d", "\"\"", R"({"BorderColor": "1,2,3"})",
                  "error: sampler override field BorderColor must be a packed integer, array, or color string"},
        ValueCase{"nested_border_color_negative", "tex2d", "\"\"", R"({"Sampler": {"BorderColor": -1}})",
                  "error: sampler override field BorderColor must be a packed integer, array, or color string"},
        ValueCase{"anisotropy_float", "tex2d", "\"\"", R"({"OptionalAnisotropicFilter": 4.0})",
                  "error: sampler override field OptionalAnisotropicFilter must be an integer"},
        ValueCase{"anisotropy_negative", "tex2d", "\"\"", R"({"OptionalAnisotropicFilter": -1})",
                  "error: sampler override field OptionalAnisotropicFilter must be an integer"}),
    jtf::testing::name_from(&ValueCase::label));

TEST(ParamTextures, MergeOverrideThenTemplateThenDefaultSamplerFields) {
  // Only three fields differ from the defaults seen below, so the output shows which fields come
  // from the template.
  SamplerSettings from_template;
  from_template.MagFilter = "FILTER_POINT";
  from_template.AddressV = "ADDR_CLAMP";
  from_template.BorderColor = 7;
  const auto with_sampler = parameter("p", "P", "tex2d", "a.png", from_template);

  // With no override every sampler field is still written: template values for MagFilter, AddressV
  // and BorderColor, and defaults for the rest.
  EXPECT_EQ(one_entry(with_sampler),
            R"({"AddressU":"ADDR_REPEAT","AddressV":"ADDR_CLAMP","AddressW":"ADDR_REPEAT","BorderColor":7,)"
            R"("MagFilter":"FILTER_POINT","MinFilter":"FILTER_LINEAR","MipFilter":"FILTER_LINEAR",)"
            R"("MipmapLODBias":0.0,"Name":"P","OptionalAnisotropicFilter":0,"Type":"tex2d","Value":"a.png"})");
  // Override fields win field by field over the template. Bias 1 is written 1.0, and 4294967300
  // keeps its low 32 bits as 4. [1, 0, 0, 1] is read as fractions, putting alpha 255 and red 255
  // in the top two bytes, 0xFFFF0000. MagFilter and AddressV still come from the template.
  EXPECT_EQ(one_entry(with_sampler, R"({"path": "b.png", "MinFilter": "FILTER_ANISOTROPIC", "MipmapLODBias": 1,
                                      "OptionalAnisotropicFilter": 4294967300, "BorderColor": [1, 0, 0, 1]})"),
            R"({"AddressU":"ADDR_REPEAT","AddressV":"ADDR_CLAMP","AddressW":"ADDR_REPEAT","BorderColor":4294901760,)"
            R"("MagFilter":"FILTER_POINT","MinFilter":"FILTER_ANISOTROPIC","MipFilter":"FILTER_LINEAR",)"
            R"("MipmapLODBias":1.0,"Name":"P","OptionalAnisotropicFilter":4,"Type":"tex2d","Value":"b.png"})");

  // No template sampler, so sampler fields appear only when the override supplies one.
  const auto bare = parameter("p", "P", "tex2d", "a.png");
  // An override with only a path and an unknown key writes no sampler fields at all.
  EXPECT_EQ(one_entry(bare, R"({"path": "b.png", "unrelated": 1})"),
            R"({"Name":"P","Type":"tex2d","Value":"b.png"})");
  // A nested sampler object holds the fields; a "sampler" key that is no object
  // leaves them in the override object itself.
  EXPECT_EQ(one_entry(bare, R"({"Sampler": {"AddressU": "ADDR_MIRROR"}, "AddressV": "ignored"})"),
            R"({"AddressU":"ADDR_MIRROR","AddressV":"ADDR_REPEAT","AddressW":"ADDR_REPEAT","BorderColor":0,)"
            R"("MagFilter":"FILTER_LINEAR","MinFilter":"FILTER_LINEAR","MipFilter":"FILTER_LINEAR",)"
            R"("MipmapLODBias":0.0,"Name":"P","OptionalAnisotropicFilter":0,"Type":"tex2d","Value":"a.png"})");
  // The non-object "sampler" value is passed over, and AddressU is read from the override object
  // itself.
  EXPECT_EQ(one_entry(bare, R"({"sampler": "x", "AddressU": "ADDR_MIRROR"})"),
            R"({"AddressU":"ADDR_MIRROR","AddressV":"ADDR_REPEAT","AddressW":"ADDR_REPEAT","BorderColor":0,)"
            R"("MagFilter":"FILTER_LINEAR","MinFilter":"FILTER_LINEAR","MipFilter":"FILTER_LINEAR",)"
            R"("MipmapLODBias":0.0,"Name":"P","OptionalAnisotropicFilter":0,"Type":"tex2d","Value":"a.png"})");
  // "Sampler" wins over "sampler" even when it is no object.
  EXPECT_EQ(one_entry(bare, R"({"Sampler": 1, "sampler": {"AddressU": "ADDR_MIRROR"}})"),
            R"({"Name":"P","Type":"tex2d","Value":"a.png"})");
}

TEST(ParamOverrides, ExportNameMatchesFirstAndEveryMatchedKeyCountsAsApplied) {
  // Two parameters share the export name Shared, and Cube and Texture2D are types the build skips.
  const std::vector<ExportedParameter> parameters = {
      parameter("tex0", "BaseMap", "tex2d", "a.png"),
      parameter("t1", "Shared", "float", 1),
      parameter("t2", "Shared", "float", 2),
      parameter("cube0", "Sky", "Cube", "sky.dds"),
      parameter("w", "Wrong", "Texture2D", 0),
  };
  // BaseMap and tex0 both name the first parameter, and b.png wins. Shared sets both t1 and t2,
  // cube0 matches a skipped parameter, and unknown matches none.
  const TableRun both = run_table(parameters, R"({"BaseMap": "b.png", "tex0": "c.png", "Shared": 9, "cube0": "x",
                                                  "unknown": 1})");
  ASSERT_TRUE(both.table.has_value()) << both.table.error().message;
  // Three entries: the two skipped parameters leave no entry.
  ASSERT_EQ(both.table->size(), 3u);
  EXPECT_EQ(jtf::write_compact((*both.table)[0]), R"({"Name":"BaseMap","Type":"tex2d","Value":"b.png"})");
  // The integer 9 is written as 9.0 for both parameters sharing Shared.
  EXPECT_EQ((*both.table)[1]["Value"], 9.0);
  EXPECT_EQ((*both.table)[2]["Value"], 9.0);
  // The unknown key is left for the caller; "tex0" lost to the export name.
  EXPECT_EQ(both.applied, (AppliedOverrides{"BaseMap", "Shared", "cube0"}));
  // One warning per skipped parameter, in parameter order, naming the export name and the type as
  // written.
  ASSERT_EQ(both.warnings.size(), 2u);
  EXPECT_EQ(both.warnings[0].code, "instance.unsupported_parameter_type");
  EXPECT_EQ(both.warnings[0].message, "Template parameter Sky uses unsupported type Cube and was skipped.");
  EXPECT_EQ(both.warnings[1].message, "Template parameter Wrong uses unsupported type Texture2D and was skipped.");

  // Without its export name in the map, the Name key applies, but the entry is still written under
  // BaseMap.
  const TableRun by_name = run_table(parameters, R"({"tex0": "c.png"})");
  ASSERT_TRUE(by_name.table.has_value());
  EXPECT_EQ((*by_name.table)[0]["Name"], "BaseMap");
  EXPECT_EQ((*by_name.table)[0]["Value"], "c.png");
  EXPECT_EQ(by_name.applied, (AppliedOverrides{"tex0"}));
}

TEST(ParamOverrides, FirstBadValueEndsTheTableWithItsKeyAlreadyApplied) {
  // c holds a string for a float type; it is never reached because b fails first.
  const std::vector<ExportedParameter> parameters = {
      parameter("a", "A", "float", 1),
      parameter("b", "B", "float3", nullptr),
      parameter("c", "C", "float", "not checked"),
  };
  // A is applied and written, then b's two-element array fails the float3 check.
  const TableRun run = run_table(parameters, R"({"A": 2, "b": [1, 2]})");
  ASSERT_FALSE(run.table.has_value());
  EXPECT_EQ(run.table.error().kind, ToolErrorKind::InvalidInput);
  // The message names the export name B although the key used was b.
  EXPECT_EQ(run.table.error().message, "parameter override for B must contain exactly 3 numbers");
  // b is recorded as applied before its value is checked, so a caller sees both keys even on
  // failure.
  EXPECT_EQ(run.applied, (AppliedOverrides{"A", "b"}));
}

}  // namespace
}  // namespace kesto
