/*
 * Normalizes a parameter type text: it trims Unicode whitespace, turns any "Range(...)"
 * declaration into "float", then looks the lower-cased text up in a fixed alias table and falls
 * back to the trimmed text.
 */
#include "common/parameter_type.h"

#include <array>

#include "common/inline_text.h"
#include "json_text_files/text.h"

namespace kesto {
namespace {

// The texts are kept inline (see common/inline_text.h).
struct TypeAlias {
  InlineText<16> alias;  // lower-case ASCII
  InlineText<8> canonical;
};

// Each alias is compared with the folded text, so an alias holding capitals could never match;
// canonical texts keep their case, as in "Cube".
constexpr auto kTypeAliases = std::to_array<TypeAlias>({
    {"2d", "tex2d"},
    {"tex2d", "tex2d"},
    {"tex2dlod", "tex2d"},
    {"cube", "Cube"},
    {"texcube", "Cube"},
    {"float", "float"},
    {"float1", "float"},
    {"range", "float"},
    {"float2", "float2"},
    {"vector2", "float2"},
    {"float3", "float3"},
    {"vector3", "float3"},
    {"float4", "float4"},
    {"vector", "float4"},
    {"vector4", "float4"},
    {"color", "float4"},
});

constexpr std::string_view kRangePrefix = "Range(";

}  // namespace

std::string normalize_parameter_type(std::string_view type_text) {
  const std::string_view trimmed = jtf::trim_unicode_whitespace(type_text);
  if (trimmed.empty()) return {};
  // "Range()" is the shortest declaration that still counts as a range slider.
  if (trimmed.size() >= kRangePrefix.size() + 1 && trimmed.starts_with(kRangePrefix) && trimmed.ends_with(')')) {
    return "float";
  }
  // The "Range(" test above is case-sensitive, so "range(0,1)" falls through to the table, misses,
  // and comes back unchanged, while a bare "RANGE" folds to "range" and becomes "float".
  const std::string folded = jtf::ascii_lower(trimmed);
  for (const auto& entry : kTypeAliases) {
    if (entry.alias == folded) return std::string(entry.canonical);
  }
  // Unknown types keep their original case, for example " Int " gives "Int".
  return std::string(trimmed);
}

}  // namespace kesto
