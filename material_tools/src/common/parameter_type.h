#pragma once
// Canonical parameter type texts: "tex2d", "Cube", "float", "float2", "float3",
// "float4"; anything else comes back trimmed and otherwise unchanged.

#include <string>
#include <string_view>

namespace kesto {

std::string normalize_parameter_type(std::string_view type_text);

}  // namespace kesto
