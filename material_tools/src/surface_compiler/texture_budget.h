#pragma once
// The pixel-stage sampler budget of a surface: declared texture parameters,
// samplers the engine injects for the shading model and material effect, and
// the worst-case special-effect variant. The lint checks it, the normalize
// tool reports it; both take it from here so the figures agree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/json_fwd.h"
#include "json_text_files/record_decl.h"
#include "surface_package/surface_package.h"

namespace kesto {

struct TextureBudget {
  std::vector<std::string> declared_texture_parameters;
  std::uint64_t declared_texture_count = 0;
  std::vector<std::string> engine_injected_ps_samplers;
  std::uint64_t engine_injected_ps_sampler_count = 0;
  std::vector<std::string> worst_case_special_effect_variants;
  std::uint64_t worst_case_special_effect_extra_samplers = 0;
  std::uint64_t worst_case_total_ps_samplers = 0;
  std::uint64_t ps_sampler_limit = 0;
  bool within_limit = true;
  std::string strategy;
};

// Names of the specs whose type is exactly "Cube" or "tex2d", in table order.
std::vector<std::string> texture_parameter_names(const std::vector<SurfaceParameterSpec>& parameters);

TextureBudget compute_texture_budget(const std::vector<SurfaceParameterSpec>& parameters,
                                     std::string_view shading_model, std::string_view material_effect);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, TextureBudget);
