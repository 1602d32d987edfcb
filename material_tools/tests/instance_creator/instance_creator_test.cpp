// The pieces of the ".mil" document that come from single template values:
// render queue, sort key, bloom flag and the sub-material name.

#include "instance_creator/instance_creator.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "json_text_files/parse_for_test.h"

namespace kesto {
namespace {

using jtf::testing::parse_or_fail;

struct QueueCase {
  std::optional<std::int64_t> shader_value;
  const char* globalsetting;  // JSON text of the root's Globalsetting
  std::optional<std::int64_t> expected;
};

class RenderQueueAndSortKey : public ::testing::TestWithParam<QueueCase> {};

// Both keys follow one rule; each case runs once per key.
TEST_P(RenderQueueAndSortKey, ShaderValueWinsThenGlobalsettingIntegers) {
  const QueueCase& c = GetParam();
  for (const std::string key : {"RenderQueue", "SortKey"}) {
    const std::string settings = std::string(c.globalsetting);
    std::string root_text = "{\"Globalsetting\": {\"" + key + "\": " + settings + "}}";
    if (settings == "absent") root_text = "{}";
    const auto root = parse_or_fail(root_text);
    const auto resolved =
        key == "RenderQueue" ? resolve_render_queue(c.shader_value, root) : resolve_sort_key(c.shader_value, root);
    EXPECT_EQ(resolved, c.expected) << key << " " << root_text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RenderQueueAndSortKey,
    ::testing::Values(QueueCase{3000, R"({"Value": 2000})", 3000}, QueueCase{std::nullopt, R"({"Value": 2000})", 2000},
                      QueueCase{std::nullopt, R"({"Value": -5})", -5},
                      QueueCase{std::nullopt, R"({"Value": 2000.0})", std::nullopt},
                      QueueCase{std::nullopt, R"({"Value": "2000"})", std::nullopt},
                      QueueCase{std::nullopt, R"({"Value": 9223372036854775807})", INT64_MAX},
                      QueueCase{std::nullopt, R"({"Value": 9223372036854775808})", std::nullopt},
                      QueueCase{std::nullopt, R"({"Value": -9223372036854775808})", INT64_MIN},
                      QueueCase{std::nullopt, "[2000]", std::nullopt}, QueueCase{std::nullopt, "{}", std::nullopt},
                      QueueCase{std::nullopt, "absent", std::nullopt}));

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

struct NameCase {
  const char* argument;
  const char* instance_path;
  const char* template_path;
  const char* expected;
};

class SubMaterialName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SubMaterialName, ArgumentThenInstanceStemThenTemplateStemThenDefault) {
  const NameCase& c = GetParam();
  EXPECT_EQ(resolve_sub_material_name(c.argument, c.instance_path, c.template_path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SubMaterialName,
    ::testing::Values(NameCase{"  Hero Body \t", "out/x.mil", "t.mtp", "Hero Body"},
                      NameCase{"\u3000", "out/hero.skin.mil", "t.mtp", "hero.skin"},
                      NameCase{"", "out/.mil", "t.mtp", ".mil"}, NameCase{"", "out/hero/", "t.mtp", "hero"},
                      NameCase{"", "out/hero/.", "t.mtp", "hero"}, NameCase{"", "plain", "t.mtp", "plain"},
                      NameCase{"", "out/..", "lib/rock.v2.mtp", "rock.v2"}, NameCase{"", "/", "/", "default"},
                      NameCase{"", "..", "..", "default"}));

}  // namespace
}  // namespace kesto
