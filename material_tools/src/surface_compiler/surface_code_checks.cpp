/*
 * Lints the VS and PS code of every SurfacePass, and every custom function as HLSLINCLUDE code,
 * against fixed patterns and the shared engine metadata. Each finding adds one "error" diagnostic.
 * lint_surface_code first builds a comment-masked copy of each stage's code, then runs the syntax,
 * shared-include, field-access, assignment, missing-output and builtin-symbol checks in that
 * order, so diagnostics come out grouped by check. Each check family keeps its own FindingKeys
 * set, so a finding with a given key is reported once however often it matches. A scan the pattern
 * engine gives up on is reported as unchecked instead of passing.
 */
#include "surface_compiler/surface_code_checks.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/inline_text.h"
#include "engine_contract/engine_contract.h"
#include "json_text_files/text.h"
#include "surface_compiler/msf_patterns.h"
#include "surface_compiler/msf_regex.h"
#include "surface_compiler/msf_text.h"
#include "surface_compiler/surface_lint.h"

namespace kesto {

namespace {

// The tables keep their texts inline (see common/inline_text.h).
using Name = InlineText<16>;

// Tokens the standalone-token pattern may match that are never reported as invalid.
constexpr Name kNeverReportedTokens[] = {"do", "else", "input", "surface"};
// Fields whose assignment in PS code counts as writing a surface output.
constexpr Name kSurfaceOutputs[] = {"baseColor", "bloomColor", "customColor", "emissive", "normal",
                                    "normalTS",  "opacity",    "shininess",   "specular"};

// A surface field that PS code must never assign; VS code may assign it when vs_allowed is set.
// explanation is appended after "but " in the diagnostic.
struct BridgeField {
  Name field;
  bool vs_allowed;  // only viewDirWS may be assigned in no stage at all
  InlineText<160> explanation;
};

constexpr BridgeField kBridgeFields[] = {
    {"baseUV", true,
     "baseUV is a VS bridge field. Assign `surface.baseUV = input.uv0;` in VS and read `input.baseUV` in PS."},
    {"normalWS", true,
     "normalWS is a VS bridge field. Assign `surface.normalWS = input.normalWS;` in VS and read `input.normalWS` in "
     "PS."},
    {"worldPosition", true,
     "worldPosition is a VS bridge field. Assign `surface.worldPosition = input.worldPosition;` in VS and read "
     "`input.worldPosition` or `input.positionWS` in PS."},
    {"viewDirWS", false,
     "viewDirWS is a derived read field. Do not assign `surface.viewDirWS`; read `input.viewDirWS` directly in PS "
     "expressions instead."},
};

// One compiled pattern per scan below; dangling and field_access capture the namespace in group 1,
// and surface_assignment captures the field in group 1.
struct Patterns {
  MsfPattern dangling, standalone, token, identifier, texture_call, field_access, surface_assignment, builtin;
};

// Fixed patterns, known to compile; built once per process on first use.
const Patterns& patterns() {
  // Function-local static: built once, even under concurrent first calls, and shared afterwards.
  static const Patterns built{
      MsfPattern::compile(R"re((?m)\b(input|surface)\.\s*$)re").value(),
      MsfPattern::compile(kStandaloneNamespacePattern).value(),
      MsfPattern::compile(kStandaloneTokenPattern).value(),
      MsfPattern::compile(R"re([A-Za-z_][A-Za-z0-9_]*)re").value(),
      MsfPattern::compile(R"re(\btex(?:1D|2D|3D|CUBE)(?:bias|grad|lod|proj)?\s*\()re").value(),
      MsfPattern::compile(R"re(\b(input|surface)\.([A-Za-z_][A-Za-z0-9_]*)\b)re").value(),
      MsfPattern::compile(R"re(\bsurface\.([A-Za-z_][A-Za-z0-9_]*)\s*(?:[+\-*/]?=))re").value(),
      MsfPattern::compile(R"re(\b(?:SYS|GLOBAL)_[A-Za-z_][A-Za-z0-9_]*\b)re").value(),
  };
  return built;
}

// Works for the fixed arrays and the metadata vectors alike, comparing each element with `value`
// by ==.
template <class List>
bool contains(const List& list, std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// Every finding here is an error; the two trailing optional fields stay empty.
void add_error(std::vector<SurfacePackageDiagnostic>& diagnostics, std::string code, std::string message) {
  diagnostics.push_back({"error", std::move(code), std::move(message), std::nullopt, std::nullopt});
}

// A scan the pattern engine gave up on leaves the code unchecked: that is an
// error of the source, never a clean bill.
void check_scanned(const jtf::Result<void, std::string>& scanned, std::string_view owner, std::string_view stage_label,
                   std::vector<SurfacePackageDiagnostic>& diagnostics) {
  if (scanned) return;
  add_error(diagnostics, "surface.code.unchecked",
            fmt::format("{} {} code could not be checked: the pattern engine gave up ({}).", owner, stage_label,
                        scanned.error()));
}

// Owner text for unchecked and builtin messages, e.g. pass "Main" gives "SurfacePass 'Main'".
std::string pass_owner(const SurfacePassSource& pass) { return fmt::format("SurfacePass '{}'", pass.name); }

// Inserts the key; true when it was not there yet.
bool first_time(FindingKeys& keys, std::string key) { return keys.insert(std::move(key)).second; }

// pass points into document.passes, so a StageCode is usable only while that document lives
// unchanged; masked keeps the byte positions of code.
struct StageCode {
  const SurfacePassSource* pass;
  std::string_view label;
  std::string_view code;  // as stored
  std::string masked;
};

// The order is pass by pass, VS before PS; a stage without code is left out.
std::vector<StageCode> stage_codes(const SurfaceDocument& document) {
  std::vector<StageCode> stages;
  for (const SurfacePassSource& pass : document.passes) {
    if (pass.vs_code) stages.push_back({&pass, "VS", *pass.vs_code, mask_hlsl_comments(*pass.vs_code)});
    if (pass.ps_code) stages.push_back({&pass, "PS", *pass.ps_code, mask_hlsl_comments(*pass.ps_code)});
  }
  return stages;
}

// Linear search; returns the first field of that name, or null.
const EngineField* find_field(const std::vector<EngineField>& fields, std::string_view name) {
  const auto found = std::find_if(fields.begin(), fields.end(), [&](const EngineField& f) { return f.name == name; });
  return found == fields.end() ? nullptr : &*found;
}

// Whether the masked code after `position` assigns: "+=", "-=", "*=", "/=", or
// "=" that is not "==".
bool assignment_follows(std::string_view masked, std::size_t position) {
  // Skips white space, then looks at the operator: " += 1" and "=1" assign, " == 1" does not.
  const std::string_view rest = masked.substr(position);
  std::size_t i = 0;
  while (i < rest.size()) {
    char32_t cp = 0;
    const std::size_t length = jtf::decode_utf8_at(rest, i, cp);
    if (!jtf::is_unicode_whitespace(cp)) break;
    i += length;
  }
  const std::string_view tail = rest.substr(i);
  for (const std::string_view op : {"+=", "-=", "*=", "/="}) {
    if (tail.starts_with(op)) return true;
  }
  return tail.starts_with("=") && !tail.starts_with("==");
}

// A row listing both shading models and material effects is enabled by either one. A row listing
// one kind needs a match there, and a row listing neither is always enabled. E.g. shading_models
// ["Lit"] with no effects is off for model "Unlit".
bool enabled_by_tags(const BuiltinSymbol& row, std::string_view shading_model, std::string_view material_effect) {
  const bool by_model = contains(row.shading_models, shading_model);
  const bool by_effect = contains(row.material_effects, material_effect);
  if (!row.shading_models.empty() && !row.material_effects.empty()) return by_model || by_effect;
  if (!row.shading_models.empty()) return by_model;
  if (!row.material_effects.empty()) return by_effect;
  return true;
}

// Reached only when enabled_by_tags is false, which needs at least one non-empty list, so the last
// branch always has effects to list.
std::string tag_expectation(const BuiltinSymbol& row) {
  if (!row.shading_models.empty() && !row.material_effects.empty()) {
    return fmt::format("Expected ShadingModel in [{}] or MaterialEffect in [{}].", fmt::join(row.shading_models, ", "),
                       fmt::join(row.material_effects, ", "));
  }
  if (!row.shading_models.empty()) {
    return fmt::format("Expected ShadingModel in [{}].", fmt::join(row.shading_models, ", "));
  }
  return fmt::format("Expected MaterialEffect in [{}].", fmt::join(row.material_effects, ", "));
}

// Runs three scans over the masked code. Keys carry a scan prefix plus pass and stage, so one
// shared set holds all three kinds and each namespace or token is reported once per pass and
// stage.
void check_syntax(const StageCode& stage, FindingKeys& keys, std::vector<SurfacePackageDiagnostic>& diagnostics) {
  const std::string& pass = stage.pass->name;
  const std::string owner = pass_owner(*stage.pass);
  auto scanned = patterns().dangling.for_each_match(stage.masked, [&](const RegexMatch& match) {
    const std::string_view ns = match.text(1);
    if (!first_time(keys, fmt::format("dangling|{}|{}|{}", pass, stage.label, ns))) return;
    add_error(diagnostics, "surface.syntax.incomplete_namespace_access",
              fmt::format("SurfacePass '{}' {} code has incomplete namespace access '{}.'; expected a field name "
                          "after the dot.",
                          pass, stage.label, ns));
  });
  check_scanned(scanned, owner, stage.label, diagnostics);
  scanned = patterns().standalone.for_each_match(stage.masked, [&](const RegexMatch& match) {
    const std::string_view ns = match.text(1);
    if (!first_time(keys, fmt::format("standalone|{}|{}|{}", pass, stage.label, ns))) return;
    add_error(diagnostics, "surface.syntax.incomplete_namespace_expression",
              fmt::format("SurfacePass '{}' {} code leaves '{}' as a standalone token; this is not a valid "
                          "material-surface statement.",
                          pass, stage.label, ns));
  });
  check_scanned(scanned, owner, stage.label, diagnostics);
  scanned = patterns().token.for_each_match(stage.masked, [&](const RegexMatch& match) {
    const std::string_view token = match.text(1);
    // Skipped tokens are filtered out before a key is recorded.
    if (contains(kNeverReportedTokens, token)) return;
    if (!first_time(keys, fmt::format("invalid-token|{}|{}|{}", pass, stage.label, token))) return;
    add_error(diagnostics, "surface.syntax.invalid_token",
              fmt::format("SurfacePass '{}' {} code contains standalone token '{}'; this is not a valid "
                          "HLSL/material-surface statement.",
                          pass, stage.label, token));
  });
  check_scanned(scanned, owner, stage.label, diagnostics);
}

// Reports a "shared" custom function that names a declared tex2d or Cube parameter or calls a tex*
// sampling function. When no such parameter is declared, it returns at once and no shared function
// is scanned.
void check_shared_include(const SurfaceDocument& document, std::vector<SurfacePackageDiagnostic>& diagnostics) {
  std::set<std::string, std::less<>> texture_names;
  for (const SurfaceParameterSpec& spec : document.properties) {
    if (spec.type == "tex2d" || spec.type == "Cube") texture_names.insert(spec.name);
  }
  if (texture_names.empty()) return;
  for (const SurfaceCustomFunction& function : document.custom_funcs) {
    if (function.stage != "shared") continue;
    const std::string masked = mask_hlsl_comments(function.code);
    bool uses_texture = false;
    jtf::Result<void, std::string> scanned;
    {
      MsfPattern::Scan scan(patterns().identifier, masked);
      while (true) {
        auto match = scan.next();
        // A failed step records the engine's error and ends the scan; a null match is the normal
        // end.
        if (!match) scanned = jtf::make_unexpected(std::move(match).error());
        if (!match || *match == nullptr) break;
        if (texture_names.contains((*match)->text(0))) {
          uses_texture = true;
          break;
        }
      }
    }
    // The sampling-call pattern runs only when the identifier scan finished without a hit.
    if (scanned && !uses_texture) {
      auto call = patterns().texture_call.matches_anywhere(masked);
      if (!call) scanned = jtf::make_unexpected(std::move(call).error());
      uses_texture = call && *call;
    }
    // If either scan failed, uses_texture is false, so the function gets only the unchecked
    // report.
    check_scanned(scanned, function.name, "HLSLINCLUDE", diagnostics);
    if (!uses_texture) continue;
    add_error(diagnostics, "surface.shared_include.texture_access",
              fmt::format("{} uses texture sampling or texture parameters inside shared HLSLINCLUDE. Shared include "
                          "code is emitted into both VS and PS, so move texture-dependent helpers into the PS body.",
                          function.name));
  }
}

// Each namespace.field pair is checked once per pass and stage; unknown fields and fields used
// outside the metadata's stages are errors.
void check_field_access(const StageCode& stage, FindingKeys& keys, std::vector<SurfacePackageDiagnostic>& diagnostics) {
  const EngineMetadataResult& contract = shared_engine_metadata();
  const std::string& pass = stage.pass->name;
  const auto scanned = patterns().field_access.for_each_match(stage.masked, [&](const RegexMatch& match) {
    const std::string_view ns = match.text(1);
    const std::string_view field = match.text(2);
    if (!first_time(keys, fmt::format("{}|{}|{}|{}", pass, stage.label, ns, field))) return;
    // ns is "input" or "surface", the only two the pattern captures.
    const EngineField* row = find_field(ns == "input" ? contract.input_fields : contract.surface_fields, field);
    if (row == nullptr) {
      add_error(diagnostics, fmt::format("surface.{}.unknown_field", ns),
                fmt::format("SurfacePass '{}' {} code references unknown {} field '{}'.", pass, stage.label, ns, field));
      return;
    }
    if (contains(row->stages, stage.label)) return;
    // An assignment to surface.viewDirWS is left to check_assignments, which reports it as an
    // invalid assignment, so it is not reported twice. match.end() is just after the field name.
    if (ns == "surface" && field == "viewDirWS" && assignment_follows(stage.masked, match.end())) return;
    add_error(diagnostics, fmt::format("surface.{}.unavailable_stage", ns),
              fmt::format("SurfacePass '{}' {} code uses {} field '{}' outside its supported stages ({}).", pass,
                          stage.label, ns, field, fmt::join(row->stages, ", ")));
  });
  check_scanned(scanned, pass_owner(*stage.pass), stage.label, diagnostics);
}

// Only assignments to bridge fields matter. A VS assignment passes when the field allows it; any
// PS assignment, and any viewDirWS assignment, is reported once per pass, stage and field.
void check_assignments(const StageCode& stage, FindingKeys& keys, std::vector<SurfacePackageDiagnostic>& diagnostics) {
  const std::string& pass = stage.pass->name;
  const auto scanned = patterns().surface_assignment.for_each_match(stage.masked, [&](const RegexMatch& match) {
    const std::string_view field = match.text(1);
    const auto bridge = std::find_if(std::begin(kBridgeFields), std::end(kBridgeFields),
                                     [&](const BridgeField& f) { return f.field == field; });
    if (bridge == std::end(kBridgeFields)) return;
    if (bridge->vs_allowed && stage.label == "VS") return;
    if (!first_time(keys, fmt::format("{}|{}|{}", pass, stage.label, field))) return;
    add_error(diagnostics, "surface.surface.invalid_assignment",
              fmt::format("SurfacePass '{}' {} code assigns surface field '{}', but {}", pass, stage.label, field,
                          bridge->explanation));
  });
  check_scanned(scanned, pass_owner(*stage.pass), stage.label, diagnostics);
}

}  // namespace

// Checks every SYS_ or GLOBAL_ word in `code`, skipping names declared as properties. An unknown
// symbol is one error, and a known one can fail both its stage check and its tag check.
// builtin_keys is shared by every call of one lint run, so keys carry owner and stage.
void check_builtin_symbols(std::string_view owner, std::string_view stage_label, std::string_view code,
                           std::string_view shading_model, std::string_view material_effect,
                           std::vector<SurfacePackageDiagnostic>& diagnostics,
                           const std::set<std::string, std::less<>>& declared_property_names,
                           FindingKeys& builtin_keys) {
  const std::vector<BuiltinSymbol>& builtins = shared_engine_metadata().builtins;
  const auto scanned = patterns().builtin.for_each_match(code, [&](const RegexMatch& match) {
    const std::string_view symbol = match.text(0);
    // A property may use a SYS_ or GLOBAL_ name; it is then not treated as a builtin.
    if (declared_property_names.contains(symbol)) return;
    const auto row = std::find_if(builtins.begin(), builtins.end(),
                                  [&](const BuiltinSymbol& b) { return b.name == symbol; });
    if (row == builtins.end()) {
      if (first_time(builtin_keys, fmt::format("unknown|{}|{}|{}", owner, stage_label, symbol))) {
        add_error(diagnostics, "surface.symbol.unknown_builtin",
                  fmt::format("{} {} code references unknown engine builtin symbol '{}'.", owner, stage_label, symbol));
      }
      return;
    }
    // Any label other than HLSLINCLUDE is checked against the row's stages; HLSLINCLUDE code skips
    // this check.
    if (stage_label != "HLSLINCLUDE" && !contains(row->stages, stage_label) &&
        first_time(builtin_keys, fmt::format("stage|{}|{}|{}", owner, stage_label, symbol))) {
      add_error(diagnostics, "surface.symbol.unavailable_stage",
                fmt::format("{} {} code uses builtin '{}' outside its supported stages ({}).", owner, stage_label,
                            symbol, fmt::join(row->stages, ", ")));
    }
    // Variant-scoped rows skip the Tags check.
    if (!row->variant_scoped && !enabled_by_tags(*row, shading_model, material_effect) &&
        first_time(builtin_keys, fmt::format("availability|{}|{}|{}", owner, stage_label, symbol))) {
      add_error(diagnostics, "surface.symbol.unavailable_for_tags",
                fmt::format("{} {} code uses builtin '{}' but the current Tags block does not enable it. {}", owner,
                            stage_label, symbol, tag_expectation(*row)));
    }
  });
  check_scanned(scanned, owner, stage_label, diagnostics);
}

void lint_surface_code(const SurfaceDocument& document, std::vector<SurfacePackageDiagnostic>& diagnostics) {
  const std::vector<StageCode> stages = stage_codes(document);

  // Each check family has its own key set, so the same key text in two families does not suppress
  // a finding.
  FindingKeys syntax_keys;
  for (const StageCode& stage : stages) check_syntax(stage, syntax_keys, diagnostics);

  // Shared functions are checked once per document, not once per stage.
  check_shared_include(document, diagnostics);

  FindingKeys field_keys;
  for (const StageCode& stage : stages) check_field_access(stage, field_keys, diagnostics);

  FindingKeys assignment_keys;
  for (const StageCode& stage : stages) check_assignments(stage, assignment_keys, diagnostics);

  // Every PS stage must assign at least one field from kSurfaceOutputs; the scan stops at the
  // first such assignment.
  for (const StageCode& stage : stages) {
    if (stage.label != "PS") continue;
    bool writes_output = false;
    MsfPattern::Scan scan(patterns().surface_assignment, stage.masked);
    while (true) {
      auto match = scan.next();
      if (!match) {
        // Already reported by the assignment check over the same code.
        writes_output = true;
        break;
      }
      if (*match == nullptr) break;
      if (contains(kSurfaceOutputs, (*match)->text(1))) {
        writes_output = true;
        break;
      }
    }
    if (writes_output) continue;
    add_error(diagnostics, "surface.ps.missing_surface_output",
              fmt::format("SurfacePass '{}' PS code does not assign any material surface outputs; write at least one "
                          "supported surface.<field> output such as surface.baseColor, surface.emissive, "
                          "surface.opacity, or surface.bloomColor.",
                          stage.pass->name));
  }

  // The Tags block's shading model and effect feed the tag check of every builtin.
  const std::string_view shading_model = tag_shading_model(document.tags);
  const std::string_view material_effect = tag_material_effect(document.tags);
  std::set<std::string, std::less<>> declared;
  for (const SurfaceParameterSpec& spec : document.properties) declared.insert(spec.name);
  FindingKeys builtin_keys;
  // Builtins are scanned in the code as stored, not the masked copy, so a SYS_ or GLOBAL_ word
  // inside a comment is checked too.
  for (const StageCode& stage : stages) {
    check_builtin_symbols(stage.pass->name, stage.label, stage.code, shading_model, material_effect, diagnostics,
                          declared, builtin_keys);
  }
  // Custom functions are checked under the label HLSLINCLUDE whatever their own stage, which skips
  // the builtin stage check.
  for (const SurfaceCustomFunction& function : document.custom_funcs) {
    check_builtin_symbols(function.name, "HLSLINCLUDE", function.code, shading_model, material_effect, diagnostics,
                          declared, builtin_keys);
  }
}

}  // namespace kesto
