/*
 * Tests find_property_value, which searches a node's "property" array for the entry whose Name
 * equals the given text and returns a pointer to that entry's Value. The first matching entry
 * decides, so a matching entry without Value gives null even if a later one has a Value. A missing
 * or non-array "property", a non-object node and a null node pointer each give null.
 */
#include "template/node_property.h"

#include <gtest/gtest.h>

#include "json_text_files/json.h"
#include "json_text_files/parse_for_test.h"

namespace {

using jtf::Json;

using jtf::testing::parse_or_fail;

TEST(FindPropertyValue, FirstMatchingEntryDecides) {
  const Json node = parse_or_fail(R"({"property": [
      {"Name": "ShadingModel", "Value": "Phong"},
      7,
      {"Name": 3, "Value": "unnamed"},
      {"Name": "MaterialEffectType"},
      {"Name": "MaterialEffectType", "Value": "Late"},
      {"Name": "ShadingModel", "Value": "Second"},
      {"Name": "Nothing", "Value": null}
  ]})");
  // Two ShadingModel entries exist; the earlier "Phong" wins over "Second".
  const Json* shading = kesto::find_property_value(&node, "ShadingModel");
  ASSERT_NE(shading, nullptr);
  EXPECT_EQ(*shading, "Phong");
  // An entry that matches without `Value` ends the search.
  EXPECT_EQ(kesto::find_property_value(&node, "MaterialEffectType"), nullptr);
  // The empty name matches the first entry without a string `Name` (7 has no `Value`).
  EXPECT_EQ(kesto::find_property_value(&node, ""), nullptr);
  // A Value that is JSON null still gives a non-null pointer, unlike a missing Value.
  const Json* null_value = kesto::find_property_value(&node, "Nothing");
  ASSERT_NE(null_value, nullptr);
  EXPECT_TRUE(null_value->is_null());
  // Name matching is case-sensitive.
  EXPECT_EQ(kesto::find_property_value(&node, "shadingmodel"), nullptr);
}

TEST(FindPropertyValue, EmptyNameMatchesEntryWithoutStringName) {
  const Json node = parse_or_fail(R"({"property": [{"Name": "A", "Value": 1}, {"Name": 3, "Value": "unnamed"}]})");
  // The first entry's Name "A" does not match "", so the search reaches the entry whose Name is
  // the number 3.
  const Json* found = kesto::find_property_value(&node, "");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, "unnamed");
}

TEST(FindPropertyValue, NodesWithoutUsablePropertyGiveNone) {
  // The object-valued "property" case shows that a single entry not wrapped in an array is not
  // searched.
  for (const char* text : {R"({})", R"({"property": []})", R"({"property": {"Name": "A", "Value": 1}})", R"([1])",
                           R"("property")"}) {
    const Json node = parse_or_fail(text);
    EXPECT_EQ(kesto::find_property_value(&node, "A"), nullptr) << text;
  }
  EXPECT_EQ(kesto::find_property_value(nullptr, "A"), nullptr);
}

}  // namespace
