#include "common/parameter_type.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct TypeCase {
  std::string input;
  std::string expected;
};

TEST(NormalizeParameterType, MapsAliasesAndKeepsEverythingElse) {
  const std::vector<TypeCase> cases = {
      // Aliases, compared with ASCII case folded.
      {"  Float3\t", "float3"},
      {"VECTOR", "float4"},
      {"TexCube", "Cube"},
      {"cube", "Cube"},
      {"Tex2DLod", "tex2d"},
      {"2D", "tex2d"},
      {"tex2d", "tex2d"},
      {"float1", "float"},
      {"Vector2", "float2"},
      {"vector3", "float3"},
      {"Color", "float4"},
      {"float4", "float4"},
      {"Cube", "Cube"},
      // Range declarations: the prefix test is exact, the alias test is not.
      {"Range(0, 1)", "float"},
      {"Range()", "float"},
      {"RANGE", "float"},
      {"range", "float"},
      {"range(0,1)", "range(0,1)"},
      {"RANGE(0,1)", "RANGE(0,1)"},
      {"Range(0,1", "Range(0,1"},
      {"Range(", "Range("},
      // Unknown texts come back trimmed, case kept.
      {"sampler2D", "sampler2D"},
      {"Texture2D", "Texture2D"},
      {"int", "int"},
      {"bool", "bool"},
      {" MyType ", "MyType"},
      {"float 3", "float 3"},
      // Unicode white space is trimmed too (ideographic and no-break space).
      {"\u3000Float2\u3000", "float2"},
      {"\u00a0MyType\u00a0", "MyType"},
      {"", ""},
      {" \t\r\n\u3000", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kesto::normalize_parameter_type(c.input), c.expected) << "input: \"" << c.input << "\"";
  }
}

TEST(NormalizeParameterType, CanonicalFormsMapToThemselves) {
  for (const char* canonical : {"tex2d", "Cube", "float", "float2", "float3", "float4"}) {
    EXPECT_EQ(kesto::normalize_parameter_type(canonical), canonical);
  }
}

}  // namespace
