/*
 * Gathers what HLSL generation needs from a template's JSON and its AST tables, and analyzes one
 * stage's statements for the symbols they use. build_hlsl_material_context merges parameter
 * bindings from three sources, copies the shader and surface settings, takes over the AST tables
 * and builds a map from variable name to type. analyze_stage_statements walks each statement tree
 * recursively, collecting referenced and assigned base names, built-in names and custom function
 * calls. It then sorts them into locals and unassigned variables, leaving out built-ins and
 * parameters. combine_stage_analyses keeps both stage analyses and merges their SMP built-ins for
 * the pass.
 */
#include "hlsl_exporter/material_context.h"

#include "hlsl_exporter/type_inference.h"
#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"
#include "json_text_files/text.h"

namespace kesto {

namespace {

// Names starting with either prefix are never counted as locals or unassigned variables; stage
// analysis reports them in sets of their own.
constexpr std::string_view kMspPrefix = "built_in_MSP_";
constexpr std::string_view kSmpPrefix = "built_in_SMP_";

bool is_builtin_name(std::string_view name) {
  return name.starts_with(kMspPrefix) || name.starts_with(kSmpPrefix);
}

// The name-table entry a variable node refers to, when its index is in range.
const AstNameEntry* referenced_name(const HlslMaterialContext& context, const AstNode& node) {
  // Returns null for non-variable nodes, for a missing index and for an index past the name table,
  // so such a node is never read as a name.
  if (node.type != "variable" || !node.index || *node.index >= context.name_table.size()) return nullptr;
  return &context.name_table[*node.index];
}

}  // namespace

// For example, " float1 " becomes "float" and " float3 " becomes "float3"; only the exact text
// "float1" is rewritten.
std::string normalize_hlsl_type(std::string_view type_text) {
  const std::string_view trimmed = jtf::trim_unicode_whitespace(type_text);
  if (trimmed == "float1") return "float";
  return std::string(trimmed);
}

// The parts are views into `name`, which must outlive them. For example, "Foo.xyz[2]" splits into
// "Foo" and ".xyz[2]".
MemberSplit split_member_suffix(std::string_view name) {
  const auto at = name.find_first_of(".[");
  if (at == std::string_view::npos) return {name, {}};
  return {name.substr(0, at), name.substr(at)};
}

HlslMaterialContext build_hlsl_material_context(const jtf::Json& template_root,
                                                const jtf::Json& material_surface,
                                                std::string template_name, std::string display_path,
                                                AstRoot ast) {
  HlslMaterialContext context;
  const jtf::Json* shader = jtf::json_member(&template_root, "Shader");
  const jtf::Json* surface = &material_surface;

  // The first source that names a binding decides it.
  std::map<std::string, HlslParameterBinding> bindings;
  // A name that is already bound is ignored, so the loops below take priority in code order. A
  // binding is a sampler exactly when its normalized type is "sampler2D".
  auto insert_binding = [&bindings](const std::string& name, std::string hlsl_type) {
    if (bindings.contains(name)) return;
    const bool is_sampler = hlsl_type == "sampler2D";
    bindings.emplace(name, HlslParameterBinding{name, std::move(hlsl_type), is_sampler});
  };
  // Entries without a string Name are skipped, and a missing Type defaults to float4.
  for (const auto& element : jtf::json_array_elements(jtf::json_member(&template_root, "TemplateParameters"))) {
    const std::string* name = jtf::json_string_member(&element, "Name");
    if (name == nullptr) continue;
    const std::string* type = jtf::json_string_member(&element, "Type");
    insert_binding(*name, normalize_hlsl_type(type != nullptr ? std::string_view(*type) : "float4"));
  }
  for (const auto& element : jtf::json_array_elements(jtf::json_member(&template_root, "TextureParameters"))) {
    if (const std::string* name = jtf::json_string_member(&element, "TextureName")) insert_binding(*name, "sampler2D");
  }
  // Name-table entries of sampler type bind their base name, skipping built-in and "Local" names.
  // For example, an entry "Tex.rgb" of type sampler2D binds "Tex" unless an earlier source already
  // named it.
  for (const auto& entry : ast.name_table) {
    if (normalize_hlsl_type(entry.type) != "sampler2D") continue;
    const std::string_view base = split_member_suffix(entry.name).base;
    if (base.starts_with("built_in_") || base.starts_with("Local")) continue;
    insert_binding(std::string(base), "sampler2D");
  }
  // Because bindings is a std::map, parameters come out in ascending byte order of name, and
  // parameter_names holds the same names.
  context.parameters.reserve(bindings.size());
  for (auto& [name, binding] : bindings) {
    context.parameter_names.insert(name);
    context.parameters.push_back(std::move(binding));
  }

  context.template_name = std::move(template_name);
  context.display_path = std::move(display_path);
  // Defaults to "Unknown" and "Default" when the strings are absent. The shading model comes from
  // the material surface; effect, usage and render passes come from Shader.
  context.shading_model = jtf::json_string_at(surface, {"ShadingModel"}).value_or("Unknown");
  context.material_effect = jtf::json_string_at(shader, {"MaterialEffectType"}).value_or("Default");
  context.material_usage = jtf::json_string_list_at(shader, {"MaterialUsage"});
  context.supported_render_pass = jtf::json_string_list_at(shader, {"SupportedRenderPass"});
  context.vs_msp_elements = jtf::json_string_list_at(surface, {"VsMSPElements"});
  context.ps_msp_elements = jtf::json_string_list_at(surface, {"PsMSPElements"});

  // Must follow the sampler loop above, which reads ast.name_table before it is moved away.
  context.name_table = std::move(ast.name_table);
  context.value_table = std::move(ast.value_table);
  context.render_passes = std::move(ast.render_passes);
  context.node_lists = std::move(ast.node_lists);

  // An entry that names a variable exactly beats one that only names a member of it.
  context.variable_types.reserve(context.name_table.size());
  // Two passes: whole-name entries go in first, and the first entry for a name wins. Member
  // entries then type only the bases still missing. For example, "Col.rgb":float3 followed by
  // "Col":float4 gives Col the type float4.
  for (const auto& entry : context.name_table) {
    if (!split_member_suffix(entry.name).suffix.empty()) continue;
    context.variable_types.try_emplace(entry.name, normalize_hlsl_type(entry.type));
  }
  for (const auto& entry : context.name_table) {
    const std::string base(split_member_suffix(entry.name).base);
    if (context.variable_types.contains(base)) continue;
    context.variable_types.emplace(base, normalize_hlsl_type(entry.type));
  }
  return context;
}

namespace {

// What one stage's statements use. A large stage refers to the same few
// name-table entries over and over, so each entry is looked at once as a
// variable and once as an assignment target; only then are its names added to
// the sorted sets.
struct SymbolAccumulators {
  // One mark byte per name-table index; referenced_name has already checked the index before mark
  // is called.
  explicit SymbolAccumulators(std::size_t name_count) : seen(name_count, 0) {}

  static constexpr unsigned char kUsed = 1;
  static constexpr unsigned char kAssigned = 2;
  std::vector<unsigned char> seen;  // per name-table index
  SortedSet variables;
  SortedSet assigned;
  SortedSet msp_builtins;
  SortedSet smp_builtins;
  // Keyed by call name, so the first call that carries a body defines the function's parameters.
  std::map<std::string, HlslCustomFunction, std::less<>> functions;

  // False when the entry had the mark already.
  bool mark(std::uint64_t index, unsigned char what) {
    // kUsed and kAssigned are separate bits, so an entry can be counted both as used and as
    // assigned.
    unsigned char& marks = seen[static_cast<std::size_t>(index)];
    if ((marks & what) != 0) return false;
    marks |= what;
    return true;
  }
};

// Recurses into the children of every node kind, so an assignment's target variable is also
// recorded as used. Recursion depth equals tree depth.
void collect_ast_symbols(const HlslMaterialContext& context, const AstNode& node, SymbolAccumulators& acc) {
  if (const AstNameEntry* entry = referenced_name(context, node)) {
    if (acc.mark(*node.index, SymbolAccumulators::kUsed)) {
      const std::string_view base = split_member_suffix(entry->name).base;
      acc.variables.emplace(base);
      if (base.starts_with(kMspPrefix)) acc.msp_builtins.emplace(base);
      if (base.starts_with(kSmpPrefix)) acc.smp_builtins.emplace(base);
    }
  } else if (node.type == "=") {
    if (node.children && !node.children->empty()) {
      const AstNode& first = node.children->front();
      if (const AstNameEntry* target = referenced_name(context, first)) {
        if (acc.mark(*first.index, SymbolAccumulators::kAssigned)) {
          acc.assigned.emplace(split_member_suffix(target->name).base);
        }
      }
    }
  } else if (node.type == "call") {
    // Needs a non-empty name and a function body. Later calls with the same name are ignored, even
    // when their argument types differ.
    if (node.name && !node.name->empty() && node.funcbody && !acc.functions.contains(*node.name)) {
      std::vector<HlslFunctionParam> params;
      if (node.children) params = custom_function_params(context, *node.children);
      acc.functions.emplace(*node.name, HlslCustomFunction{*node.name, std::move(params), *node.funcbody});
    }
  }
  if (!node.children) return;
  for (const auto& child : *node.children) collect_ast_symbols(context, child, acc);
}

}  // namespace

// For example, with p a parameter, the statements "x = p * built_in_MSP_N; y = x + z" give locals
// {x, y}, unassigned {z} and msp_builtins {built_in_MSP_N}.
StageAnalysis analyze_stage_statements(const HlslMaterialContext& context, std::span<const AstNode> statements) {
  SymbolAccumulators acc(context.name_table.size());
  for (const auto& statement : statements) collect_ast_symbols(context, statement, acc);

  auto is_excluded = [&context](const std::string& name) {
    return is_builtin_name(name) || context.parameter_names.contains(name);
  };
  StageAnalysis analysis;
  for (const auto& name : acc.assigned) {
    // Inserting at end() fits here because the source sets are already sorted.
    if (!is_excluded(name)) analysis.locals.insert(analysis.locals.end(), name);
  }
  for (const auto& name : acc.variables) {
    if (!is_excluded(name) && !analysis.locals.contains(name)) {
      analysis.unassigned_variables.insert(analysis.unassigned_variables.end(), name);
    }
  }
  analysis.custom_functions.reserve(acc.functions.size());
  for (auto& [name, function] : acc.functions) analysis.custom_functions.push_back(std::move(function));
  analysis.msp_builtins = std::move(acc.msp_builtins);
  analysis.smp_builtins = std::move(acc.smp_builtins);
  return analysis;
}

// Only the SMP built-ins are merged; the MSP sets stay separate per stage.
RenderPassAnalysis combine_stage_analyses(StageAnalysis vs, StageAnalysis ps) {
  RenderPassAnalysis analysis;
  analysis.vs = std::move(vs);
  analysis.ps = std::move(ps);
  analysis.smp_builtins = analysis.vs.smp_builtins;
  analysis.smp_builtins.insert(analysis.ps.smp_builtins.begin(), analysis.ps.smp_builtins.end());
  return analysis;
}

}  // namespace kesto
