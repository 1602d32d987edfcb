/*
 * Turns a loaded .mtp template document into the parse-template result: a summary of identity,
 * authoring settings, parameters, shader IR, runtime variant axes and capabilities, plus one fixed
 * warning. parse_template loads the input, delegates to parse_loaded_template and then gives the
 * document to retire_document. parse_loaded_template reads the root's nodes, connections,
 * parameter arrays, Shader, its MaterialSurface and Globalsetting, and fills any gaps from the
 * defaults and tables at the top of the file. Flags in ParseTemplateArgs decide whether graph
 * connections, shader IR, the HLSL route and parameter defaults are filled; when a flag is off,
 * that part keeps its default-constructed value.
 */
#include "template/parse_summary.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "common/inline_text.h"
#include "json_text_files/json_key_path.h"
#include "json_text_files/typed_record.h"
#include "template/node_property.h"
#include "template/slot_tables.h"
#include "template/template_loader.h"
#include "json_text_files/json.h"

namespace kesto {
namespace {

// This schema id goes into the schema field of every result built here.
constexpr std::string_view kResultSchema = "qv.material.parse_template.result/v1alpha1";
// This code and the message below form the warning that every successful parse carries.
constexpr std::string_view kVeskModeCode = "hlsl.vesk_exporter_material_surface_mode";
constexpr std::string_view kVeskModeMessage =
    "Vesk-side HLSL export is available and reconstructs material-surface HLSL from the serialized AST, but it "
    "does not recreate the engine's full lighting/runtime wrapper code.";

// The shading-model default applies when neither MaterialSurface.ShadingModel nor the Main node's
// ShadingModel property is a string.
constexpr std::string_view kDefaultShadingModel = "Unknown";
constexpr std::string_view kDefaultMaterialEffect = "Default";
// The render-queue default applies when neither Shader.RenderQueue nor
// Globalsetting.RenderQueue.Value is an integer that fits in int64.
constexpr std::int64_t kDefaultRenderQueue = 1000;
constexpr std::int64_t kDefaultSortKey = 100;
// The tables keep their texts inline (see common/inline_text.h).
using Name = InlineText<32>;

// These lists replace MaterialUsage and SupportedRenderPass when Shader gives no string entries
// for them.
constexpr std::array<Name, 2> kDefaultMaterialUsage = {"StaticModel", "SkeletonModel"};
constexpr std::array<Name, 3> kDefaultRenderPasses = {"Forward", "Bloom", "TransparentStickerForward"};

// These names are copied in this order into every summary's runtime_special_effect_candidates,
// whatever the document contains.
constexpr std::array<Name, 16> kSpecialEffectCandidates = {
    "Default",          "DissloveUpDown",           "DissloveLeftRight",     "DissloveFrontBack",
    "DissloveRandom",   "ShowNormal",               "ShowTangent",           "ShowBinormal",
    "ShowBgAlpha",      "ShowBgColor",              "DrawDecal",             "SimulatorLight",
    "DissolveEx",       "FresnelHighLightAdditive", "FresnelHighLightBlend", "SimulatorLightParticle",
};

// Pairs a key of MaterialSurface.RenderState in the document with the snake_case key it gets in
// shader_ir.render_state.
struct RenderStateKey {
  Name document_key;
  Name summary_key;
};

// Only these nine keys are carried over. Any other RenderState member is dropped, and a key absent
// from the document is left out of the summary.
constexpr std::array<RenderStateKey, 9> kRenderStateKeys = {{
    {"AlphaBlendEnable", "alpha_blend_enable"},
    {"SrcBlendFactor", "src_blend_factor"},
    {"DstBlendFactor", "dst_blend_factor"},
    {"AlphaTestEnable", "alpha_test_enable"},
    {"AlphaTestReference", "alpha_test_reference"},
    {"DepthTestEnable", "depth_test_enable"},
    {"DepthTestFunction", "depth_test_function"},
    {"DepthWriteEnable", "depth_write_enable"},
    {"CullMode", "cull_mode"},
}};

// A supported render pass found in kForwardPasses marks the Forward pass present, and one found in
// kMaskPasses marks the Mask pass present.
constexpr std::array<Name, 2> kForwardPasses = {"Forward", "TransparentStickerForward"};
constexpr std::array<Name, 3> kMaskPasses = {"TransparentStickerPrePass", "TransparentStickerPrePass2",
                                             "TransparentStickerPostPass"};
// The one shading model that renders no bloom pass.
constexpr std::string_view kNoBloomShadingModel = "OceanWater";

// A missing property or a non-string value yields no value, so the caller falls back to its
// default.
std::optional<std::string> text_property(const jtf::Json* main_node, std::string_view name) {
  const jtf::Json* value = find_property_value(main_node, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get_ref<const std::string&>();
}

// The document's own text when there is one (an empty text counts), else the
// Main node's property of that name, else the default.
std::string text_with_fallback(std::optional<std::string> own, const jtf::Json* main_node,
                               std::string_view property, std::string_view fallback) {
  if (own) return std::move(*own);
  if (auto value = text_property(main_node, property)) return std::move(*value);
  return std::string(fallback);
}

template <std::size_t N>
std::vector<std::string> to_strings(const std::array<Name, N>& texts) {
  // Each string is built from an InlineText entry, keeping the table order.
  return std::vector<std::string>(texts.begin(), texts.end());
}

template <std::size_t N>
bool any_entry_in(const std::vector<std::string>& entries, const std::array<Name, N>& wanted) {
  // Returns true when at least one entry exactly equals a table text; an empty entries list gives
  // false.
  return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
    return std::find(wanted.begin(), wanted.end(), entry) != wanted.end();
  });
}

std::vector<std::string> expected_connected_slots(const std::set<std::string>& connected, std::string_view family,
                                                  std::string_view shading_model) {
  // std::set keeps both ranges sorted, as set_intersection needs. With connected {A, B, C} and
  // expected {B, C, D}, the result is [B, C].
  const std::set<std::string> expected = expected_main_slots(family, shading_model);
  std::vector<std::string> out;
  std::set_intersection(connected.begin(), connected.end(), expected.begin(), expected.end(),
                        std::back_inserter(out));
  return out;
}

// `Shader`.<key> as an integer, else `Globalsetting`.<key>.`Value`, else the default.
std::int64_t integer_setting(const jtf::Json* shader, const jtf::Json* global_setting,
                             std::string_view key, std::int64_t fallback) {
  // A non-integer at Shader, such as 1000.5 or "1000", or an integer too large for int64, falls
  // through to Globalsetting.
  if (auto value = jtf::json_integer_at(shader, {key})) return *value;
  if (auto value = jtf::json_integer_at(global_setting, {key, "Value"})) return *value;
  return fallback;
}

}  // namespace

ToolResult<ParseTemplateResult> parse_template(const ParseTemplateArgs& args) {
  auto loaded = load_template_input(args.template_path, args.template_content, args.template_label);
  // When loading fails, its error is returned and nothing is parsed.
  if (!loaded) return tool_error(std::move(loaded).error());
  auto parsed = parse_loaded_template(*loaded, args);
  // Done with the document (the summary holds copies); a large one is slow to free.
  jtf::retire_document(std::move(loaded->root));
  return parsed;
}

ToolResult<ParseTemplateResult> parse_loaded_template(const LoadedTemplate& loaded, const ParseTemplateArgs& args) {
  const jtf::Json& root = loaded.root;
  // A non-object root is the only input error here; every missing member below falls back to a
  // default instead of failing.
  if (!root.is_object()) return tool_error(ToolError::invalid_input(".mtp root is not an object"));

  // An absent or wrongly typed array becomes an empty span, and a missing or non-object Shader,
  // MaterialSurface or Globalsetting becomes null, which the lookups below accept.
  const auto nodes = jtf::json_array_elements(jtf::json_member(&root, "nodes"));
  const auto connections = jtf::json_array_elements(jtf::json_member(&root, "connections"));
  const auto template_parameters = jtf::json_array_elements(jtf::json_member(&root, "TemplateParameters"));
  const auto group_infos = jtf::json_array_elements(jtf::json_member(&root, "GroupInfos"));
  const jtf::Json* shader = jtf::json_object_member(&root, "Shader");
  const jtf::Json* material_surface = jtf::json_object_member(shader, "MaterialSurface");
  const jtf::Json* global_setting = jtf::json_object_member(&root, "Globalsetting");

  const jtf::Json* main_node = find_main_node_ref(nodes);
  // When there is no Main node, or it has no string id, main_id is empty, and the connected-slot
  // set is collected for that empty id.
  const std::string main_id = jtf::json_string_at(main_node, {"id"}).value_or(std::string());
  const std::set<std::string> connected_slots = connection_input_slots_for_node(connections, main_id);

  ParseTemplateResult result;
  result.schema = kResultSchema;
  // ok is set to true here, and errors is left empty.
  result.ok = true;
  TemplateSummary& summary = result.template_summary;

  AuthoringSummary& authoring = summary.authoring;
  authoring.shading_model =
      text_with_fallback(jtf::json_string_at(material_surface, {"ShadingModel"}), main_node, "ShadingModel",
                         kDefaultShadingModel);
  authoring.material_effect =
      text_with_fallback(jtf::json_string_at(shader, {"MaterialEffectType"}), main_node, "MaterialEffectType",
                         kDefaultMaterialEffect);
  // Example: if Shader.RenderQueue is absent and Globalsetting.RenderQueue.Value is 2000, the
  // result is 2000; if both are absent, it is 1000.
  authoring.render_queue = integer_setting(shader, global_setting, "RenderQueue", kDefaultRenderQueue);
  authoring.sort_key = integer_setting(shader, global_setting, "SortKey", kDefaultSortKey);
  authoring.material_settings = jtf::json_string_list_at(shader, {"MaterialSetting"});
  authoring.material_usage = jtf::json_string_list_at(shader, {"MaterialUsage"});
  // A present list that is empty, or that holds only non-string entries, is also replaced by the
  // defaults.
  if (authoring.material_usage.empty()) authoring.material_usage = to_strings(kDefaultMaterialUsage);
  authoring.supported_render_pass = jtf::json_string_list_at(shader, {"SupportedRenderPass"});
  if (authoring.supported_render_pass.empty()) authoring.supported_render_pass = to_strings(kDefaultRenderPasses);

  summary.parameters = summarize_parameters(template_parameters, group_infos, args.include_parameter_defaults);

  // Without include_graph, the three connection lists stay empty.
  if (args.include_graph) {
    MainConnections& main_connections = authoring.main_connections;
    // Each family keeps only the connected input slots that expected_main_slots lists for that
    // family and the resolved shading model.
    main_connections.Forward = expected_connected_slots(connected_slots, "Forward", authoring.shading_model);
    main_connections.Bloom = expected_connected_slots(connected_slots, "Bloom", authoring.shading_model);
    main_connections.Mask = expected_connected_slots(connected_slots, "Mask", authoring.shading_model);
  }

  ShaderIrSummary& shader_ir = summary.shader_ir;
  if (args.include_shader_ir) {
    // RenderState must be an object; otherwise render_state stays empty.
    if (const jtf::Json* render_state = jtf::json_object_member(material_surface, "RenderState")) {
      for (const auto& key : kRenderStateKeys) {
        if (const jtf::Json* value = jtf::json_member(render_state, key.document_key)) {
          // The document value is copied as it is, whatever its JSON kind.
          shader_ir.render_state[std::string(key.summary_key)] = *value;
        }
      }
    }
    shader_ir.vs_msp_elements = jtf::json_string_list_at(material_surface, {"VsMSPElements"});
    shader_ir.ps_msp_elements = jtf::json_string_list_at(material_surface, {"PsMSPElements"});
    // used_stage_count is the number of Sampler2Ds elements, and 0 when that member is absent or
    // not an array.
    shader_ir.used_stage_count = jtf::json_array_elements(jtf::json_member(material_surface, "Sampler2Ds")).size();

    const bool forward = any_entry_in(authoring.supported_render_pass, kForwardPasses);
    // Bloom presence depends only on the shading model, not on supported_render_pass: every model
    // except OceanWater counts as present.
    const bool bloom = authoring.shading_model != kNoBloomShadingModel;
    const bool mask = any_entry_in(authoring.supported_render_pass, kMaskPasses);
    // Each pass gets the same flag for its vs and ps entries.
    shader_ir.material_surface_shader_presence = {{forward, forward}, {bloom, bloom}, {mask, mask}};
  }

  // Without include_hlsl_exportability, the route is a default-constructed record with empty texts
  // and both flags false.
  summary.capabilities.hlsl_export_route = args.include_hlsl_exportability ? hlsl_export_route() : HlslExportRoute{};

  TemplateIdentity& identity = summary.identity;
  identity.template_path = loaded.display_path;
  identity.template_name = loaded.template_name;
  identity.source_kind = "mtp";
  // A non-empty nodes array or a non-empty connections array is enough to count as a graph
  // payload.
  identity.has_graph_payload = !nodes.empty() || !connections.empty();
  identity.has_shader_payload = shader != nullptr;

  MainNodeInfo& main_info = authoring.main_node;
  main_info.exists = main_node != nullptr;
  // A missing or non-string name is reported as "Main". node_kind is read from
  // description.ExpressionType and falls back to "MaterialExpression".
  main_info.name = jtf::json_string_at(main_node, {"name"}).value_or("Main");
  main_info.node_kind = jtf::json_string_at(main_node, {"description", "ExpressionType"}).value_or("MaterialExpression");

  VariantAxis& axis = summary.runtime.variant_axes;
  axis.material_usage = authoring.material_usage;
  axis.render_pass = authoring.supported_render_pass;
  axis.material_effect = authoring.material_effect;
  // special_effect_axis only mirrors the include_runtime_variant_summary flag; the candidate list
  // is filled either way.
  axis.special_effect_axis = args.include_runtime_variant_summary;
  summary.runtime.runtime_special_effect_candidates = to_strings(kSpecialEffectCandidates);

  TemplateCapabilities& capabilities = summary.capabilities;
  capabilities.can_export_hlsl = true;
  capabilities.can_export_msf = true;
  // Creating an instance needs both a Shader object and at least one TemplateParameters element.
  // The other three capabilities are always true.
  capabilities.can_create_instance = shader != nullptr && !template_parameters.empty();
  capabilities.can_optimize = true;

  // This warning is added on every successful parse, so warnings is never empty in a result
  // returned from here.
  result.warnings.push_back(ToolMessage{std::string(kVeskModeCode), std::string(kVeskModeMessage)});
  return result;
}

jtf::Result<jtf::Json, std::string> serialize_parse_template_result(const ParseTemplateResult& result) {
  return jtf::to_json_value(result);
}

}  // namespace kesto

// Each table below fixes the keys and their order for one record of the serialized summary.
const std::vector<jtf::FieldDesc<kesto::TemplateIdentity>>& jtf::RecordDecl<kesto::TemplateIdentity>::fields() {
  using R = kesto::TemplateIdentity;
  static const std::vector<FieldDesc<R>> f = {
      required_field("template_path", &R::template_path),
      required_field("template_name", &R::template_name),
      required_field("source_kind", &R::source_kind),
      required_field("has_graph_payload", &R::has_graph_payload),
      required_field("has_shader_payload", &R::has_shader_payload),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::MainNodeInfo>>& jtf::RecordDecl<kesto::MainNodeInfo>::fields() {
  using R = kesto::MainNodeInfo;
  static const std::vector<FieldDesc<R>> f = {
      required_field("exists", &R::exists),
      required_field("name", &R::name),
      required_field("node_kind", &R::node_kind),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::MainConnections>>& jtf::RecordDecl<kesto::MainConnections>::fields() {
  using R = kesto::MainConnections;
  static const std::vector<FieldDesc<R>> f = {
      required_field("Forward", &R::Forward),
      required_field("Bloom", &R::Bloom),
      required_field("Mask", &R::Mask),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::AuthoringSummary>>& jtf::RecordDecl<kesto::AuthoringSummary>::fields() {
  using R = kesto::AuthoringSummary;
  static const std::vector<FieldDesc<R>> f = {
      required_field("main_node", &R::main_node),
      required_field("shading_model", &R::shading_model),
      required_field("material_effect", &R::material_effect),
      required_field("render_queue", &R::render_queue),
      required_field("sort_key", &R::sort_key),
      required_field("material_settings", &R::material_settings),
      required_field("material_usage", &R::material_usage),
      required_field("supported_render_pass", &R::supported_render_pass),
      required_field("main_connections", &R::main_connections),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::StagePresence>>& jtf::RecordDecl<kesto::StagePresence>::fields() {
  using R = kesto::StagePresence;
  static const std::vector<FieldDesc<R>> f = {
      required_field("vs", &R::vs),
      required_field("ps", &R::ps),
  };
  return f;
}

// The pass keys are capitalized the same way as those in MainConnections.
const std::vector<jtf::FieldDesc<kesto::PassShaderPresence>>& jtf::RecordDecl<kesto::PassShaderPresence>::fields() {
  using R = kesto::PassShaderPresence;
  static const std::vector<FieldDesc<R>> f = {
      required_field("Forward", &R::Forward),
      required_field("Bloom", &R::Bloom),
      required_field("Mask", &R::Mask),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::CustomFunctionLists>>& jtf::RecordDecl<kesto::CustomFunctionLists>::fields() {
  using R = kesto::CustomFunctionLists;
  static const std::vector<FieldDesc<R>> f = {
      required_field("vs", &R::vs),
      required_field("ps", &R::ps),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::ShaderIrSummary>>& jtf::RecordDecl<kesto::ShaderIrSummary>::fields() {
  using R = kesto::ShaderIrSummary;
  static const std::vector<FieldDesc<R>> f = {
      required_field("render_state", &R::render_state),
      required_field("vs_msp_elements", &R::vs_msp_elements),
      required_field("ps_msp_elements", &R::ps_msp_elements),
      required_field("used_stage_count", &R::used_stage_count),
      required_field("used_float_constants_count", &R::used_float_constants_count),
      required_field("custom_functions", &R::custom_functions),
      required_field("material_surface_shader_presence", &R::material_surface_shader_presence),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::VariantAxis>>& jtf::RecordDecl<kesto::VariantAxis>::fields() {
  using R = kesto::VariantAxis;
  static const std::vector<FieldDesc<R>> f = {
      required_field("material_usage", &R::material_usage),
      required_field("render_pass", &R::render_pass),
      required_field("material_effect", &R::material_effect),
      required_field("special_effect_axis", &R::special_effect_axis),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::RuntimeSummary>>& jtf::RecordDecl<kesto::RuntimeSummary>::fields() {
  using R = kesto::RuntimeSummary;
  static const std::vector<FieldDesc<R>> f = {
      required_field("variant_axes", &R::variant_axes),
      required_field("runtime_special_effect_candidates", &R::runtime_special_effect_candidates),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::TemplateCapabilities>>& jtf::RecordDecl<kesto::TemplateCapabilities>::fields() {
  using R = kesto::TemplateCapabilities;
  static const std::vector<FieldDesc<R>> f = {
      required_field("can_export_hlsl", &R::can_export_hlsl),
      required_field("can_export_msf", &R::can_export_msf),
      required_field("can_create_instance", &R::can_create_instance),
      required_field("can_optimize", &R::can_optimize),
      required_field("hlsl_export_route", &R::hlsl_export_route),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::TemplateSummary>>& jtf::RecordDecl<kesto::TemplateSummary>::fields() {
  using R = kesto::TemplateSummary;
  static const std::vector<FieldDesc<R>> f = {
      required_field("identity", &R::identity),
      required_field("authoring", &R::authoring),
      required_field("parameters", &R::parameters),
      required_field("shader_ir", &R::shader_ir),
      required_field("runtime", &R::runtime),
      required_field("capabilities", &R::capabilities),
  };
  return f;
}

// template_summary is written under the key "template".
const std::vector<jtf::FieldDesc<kesto::ParseTemplateResult>>& jtf::RecordDecl<kesto::ParseTemplateResult>::fields() {
  using R = kesto::ParseTemplateResult;
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("ok", &R::ok),
      required_field("template", &R::template_summary),
      required_field("warnings", &R::warnings),
      required_field("errors", &R::errors),
  };
  return f;
}
