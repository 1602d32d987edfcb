// The pieces of the ".mil" document that come from single template values:
// render queue, sort key, bloom flag and the sub-material name.

#include "instance_creator/instance_creator.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"

namespace kesto {
namespace {

using jtf::testing::parse_or_fail;

// One rule case: the shader's own value, the Globalsetting entry as JSON text (or the word absent
// for no Globalsetting at all), and the expected result.
struct QueueCase {
  const char* label;
  std::optional<std::int64_t> shader_value;
  const char* globalsetting;  // JSON text of the root's Globalsetting
  std::optional<std::int64_t> expected;
};
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.label; }

class RenderQueueAndSortKey : public ::testing::TestWithParam<QueueCase> {};

// Both keys follow one rule; each case runs once per key.
TEST_P(RenderQueueAndSortKey, ShaderValueWinsThenGlobalsettingIntegers) {
  const QueueCase& c = GetParam();
  for (const std::string key : {"RenderQueue", "SortKey"}) {
    const std::string settings = std::string(c.globalsetting);
    std::string root_text = "{\"Globalsetting\": {\"" + key + "\": " + settings + "}}";
    // The word absent is not JSON, so it must be replaced before parse_or_fail runs; the root then
    // has no Globalsetting.
    if (settings == "absent") root_text = "{}";
    const auto root = parse_or_fail(root_text);
    const auto resolved =
        key == "RenderQueue" ? resolve_render_queue(c.shader_value, root) : resolve_sort_key(c.shader_value, root);
    EXPECT_EQ(resolved, c.expected) << key << " " << root_text;
  }
}

// A shader value wins outright. Otherwise only a JSON integer under Value counts, and only within
// int64 range: 2000.0, the text 2000 and 2^63 all give nothing, while INT64_MIN and INT64_MAX pass
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rules, RenderQueueAndSortKey,
    ::testing::Values(QueueCase{"shader_value_wins", 3000, R"({"Value": 2000})", 3000},
                      QueueCase{"integer_setting", std::nullopt, R"({"Value": 2000})", 2000},
                      QueueCase{"negative_setting", std::nullopt, R"({"Value": -5})", -5},
                      QueueCase{"float_setting", std::nullopt, R"({"Value": 2000.0})", std::nullopt},
                      QueueCase{"text_setting", std::nullopt, R"({"Value": "2000"})", std::nullopt},
                      QueueCase{"largest_integer", std::nullopt, R"({"Value": 9223372036854775807})", INT64_MAX},
                      QueueCase{"past_largest_integer", std::nullopt, R"({"Value": 9223372036854775808})",
                                std::nullopt},
                      QueueCase{"smallest_integer", std::nullopt, R"({"Value": -9223372036854775808})", INT64_MIN},
                      QueueCase{"setting_not_an_object", std::nullopt, "[2000]", std::nullopt},
                      QueueCase{"setting_without_value", std::nullopt, "{}", std::nullopt},
                      QueueCase{"no_globalsetting", std::nullopt, "absent", std::nullopt}),
    jtf::testing::name_from(&QueueCase::label));

// Only a JSON true or false under EnableBloom.Value is read. Text, a number, a missing Value, a
// bare boolean without Value, a non-object Globalsetting or no Globalsetting all give nullopt.
TEST(EnableBloom, OnlyAJsonBooleanCounts) {
  EXPECT_EQ(lookup_enable_bloom(parse_or_fail(R"({"Globalsetting": {"EnableBloom": {"Value": true}}})")), true);
  EXPECT_EQ(lookup_enable_bloom(parse_or_fail(R"({"Globalsetting": {"EnableBloom": {"Value": false}}})")), false);
  for (const char* root : {R"({"Globalsetting": {"EnableBloom": {"Value": "true"}}})",
                           R"({"Globalsetting": {"EnableBloom": {"Value": 1}}})",
                           R"({"Globalsetting": {"EnableBloom": {"Type": "bool"}}})",
                           R"({"Globalsetting": {"EnableBloom": true}})", R"({"Globalsetting": []})", "{}"}) {
    EXPECT_EQ(lookup_enable_bloom(parse_or_fail(root)), std::nullopt) << root;
  }
}

// The argument, the instance path and the template path feed the name in that order of preference;
// expected is the resolved name.
struct NameCase {
  const char* label;
  const char* argument;
  const char* instance_path;
  const char* template_path;
  const char* expected;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class SubMaterialName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SubMaterialName, ArgumentThenInstanceStemThenTemplateStemThenDefault) {
  const NameCase& c = GetParam();
  EXPECT_EQ(resolve_sub_material_name(c.argument, c.instance_path, c.template_path), c.expected);
}

// The stem drops only the last extension (hero.skin.mil gives hero.skin), and a name made only of
// a dot-led part stays whole. A trailing slash or dot uses the folder name. An instance path
// ending in .. falls back to the template stem, and when both paths are roots or parents the name
// is default. The blank argument is a lone ideographic space, which trimming removes.
INSTANTIATE_TEST_SUITE_P(
    Rules, SubMaterialName,
    ::testing::Values(NameCase{"argument_trimmed", "  Hero Body \t", "out/x.mil", "t.mtp", "Hero Body"},
                      NameCase{"blank_argument_takes_instance_stem", "\u3000", "out/hero.skin.mil", "t.mtp",
                               "hero.skin"},
                      NameCase{"instance_name_only_extension", "", "out/.mil", "t.mtp", ".mil"},
                      NameCase{"instance_folder", "", "out/hero/", "t.mtp", "hero"},
                      NameCase{"instance_folder_dot", "", "out/hero/.", "t.mtp", "hero"},
                      NameCase{"instance_without_folder", "", "plain", "t.mtp", "plain"},
                      NameCase{"instance_parent_takes_template_stem", "", "out/..", "lib/rock.v2.mtp", "rock.v2"},
                      NameCase{"roots_take_default", "", "/", "/", "default"},
                      NameCase{"parents_take_default", "", "..", "..", "default"}),
    jtf::testing::name_from(&NameCase::label));

}  // namespace
}  // namespace kesto
