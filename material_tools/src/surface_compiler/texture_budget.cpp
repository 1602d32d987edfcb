/*
 * Works out the worst-case number of pixel-stage samplers a surface can need and compares it with
 * the engine contract's limit. compute_texture_budget adds three counts: the declared texture
 * parameters from texture_parameter_names, the samplers the engine injects for the shading model
 * and material effect, and the contract's extra samplers for its worst special effect. The field
 * table fixes how a TextureBudget is written.
 */
#include "surface_compiler/texture_budget.h"

#include "engine_contract/engine_contract.h"
#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace kesto {

std::vector<std::string> texture_parameter_names(const std::vector<SurfaceParameterSpec>& parameters) {
  std::vector<std::string> names;
  for (const SurfaceParameterSpec& spec : parameters) {
    // The match is exact and case-sensitive, so types must already be canonical.
    if (spec.type == "Cube" || spec.type == "tex2d") names.push_back(spec.name);
  }
  return names;
}

TextureBudget compute_texture_budget(const std::vector<SurfaceParameterSpec>& parameters,
                                     std::string_view shading_model, std::string_view material_effect) {
  const SamplerBudget& contract = shared_engine_metadata().sampler_budget;
  TextureBudget budget;
  budget.declared_texture_parameters = texture_parameter_names(parameters);
  budget.declared_texture_count = budget.declared_texture_parameters.size();
  budget.engine_injected_ps_samplers = engine_injected_ps_samplers(shading_model, material_effect);
  budget.engine_injected_ps_sampler_count = budget.engine_injected_ps_samplers.size();
  budget.worst_case_special_effect_extra_samplers = contract.worst_case_special_effect_extra_samplers;
  // The variant names come from the contract's count, not from the surface.
  for (const std::string_view name : worst_case_special_effects(budget.worst_case_special_effect_extra_samplers)) {
    budget.worst_case_special_effect_variants.emplace_back(name);
  }
  // For example, 5 textures, 3 injected samplers and 2 extra give 10, which is within a limit of
  // 16; a total equal to the limit also passes.
  budget.worst_case_total_ps_samplers = budget.declared_texture_count + budget.engine_injected_ps_sampler_count +
                                        budget.worst_case_special_effect_extra_samplers;
  budget.ps_sampler_limit = contract.ps_sampler_limit;
  budget.within_limit = budget.worst_case_total_ps_samplers <= budget.ps_sampler_limit;
  budget.strategy = contract.strategy;
  return budget;
}

}  // namespace kesto

const std::vector<jtf::FieldDesc<kesto::TextureBudget>>& jtf::RecordDecl<kesto::TextureBudget>::fields() {
  using R = kesto::TextureBudget;
  // Every field is required and is written in this order.
  static const std::vector<FieldDesc<R>> f = {
      required_field("declared_texture_parameters", &R::declared_texture_parameters),
      required_field("declared_texture_count", &R::declared_texture_count),
      required_field("engine_injected_ps_samplers", &R::engine_injected_ps_samplers),
      required_field("engine_injected_ps_sampler_count", &R::engine_injected_ps_sampler_count),
      required_field("worst_case_special_effect_variants", &R::worst_case_special_effect_variants),
      required_field("worst_case_special_effect_extra_samplers", &R::worst_case_special_effect_extra_samplers),
      required_field("worst_case_total_ps_samplers", &R::worst_case_total_ps_samplers),
      required_field("ps_sampler_limit", &R::ps_sampler_limit),
      required_field("within_limit", &R::within_limit),
      required_field("strategy", &R::strategy),
  };
  return f;
}
