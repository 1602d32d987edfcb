#pragma once
// The compiled material-surface package (".msfc") and its seven records: how
// they are read from JSON text and the two forms they are written in.
//
// Reading. `deserialize_material_surface_package` reads a whole ".msfc" text
// straight from the text (no JSON value is built first), so a key repeated in
// a record object is "duplicate field `k`" while a key repeated inside
// `render_state` or `passes` just replaces the earlier entry. Every record
// accepts the object form (unknown keys skipped, but their values must still be
// well-formed JSON) and the positional array form (fields in declared order).
// Every error text ends with " at line L column C" (ReadError::display()). The
// RecordDecl specialisations below also make each sub-record readable on its
// own with jtf::read_record_from_text<T> / jtf::read_record<T>.
//
// Writing, two forms per record, both from the field tables at the end:
// - the file form (write_*): pretty JSON with a two-space indent, fields in the
//   declared order, `instance_visible` only when false, `range`, `comment`,
//   `line` and `column` only when present, `[]` and `{}` on the key's line,
//   non-ASCII text as UTF-8, no line feed after the final `}`.
//   `material_surface_package_file_text` gives the whole file text.
// - the value form (jtf::to_json_value): a JSON value with the same keys and
//   the same omissions; as a jtf::Json its objects print with keys in byte order.
// Writing never fails; the file-form writers still return a Result so that a
// caller has one place to report a writer failure.
//
// `type` of a parameter spec is taken and written unchanged here: converting
// between canonical and display forms is the business of the tools.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/result.h"
#include "json_text_files/typed_record.h"

namespace kesto {

// The only format id the loader accepts.
inline constexpr std::string_view kSurfacePackageFormat = "MaterialSurfacePackage/v1alpha1";

struct SurfaceParameterSpec {
  std::string name;
  std::string ui_label;
  std::string type;
  jtf::Json default_value;  // key "default"; null is a present default
  bool instance_visible = true;
  std::optional<std::array<double, 2>> range;  // the two bounds, in source order; always finite
  std::optional<std::string> comment;

  bool operator==(const SurfaceParameterSpec&) const = default;
};

struct SurfaceGroupInfo {
  std::string group_name;
  std::vector<std::string> parameters;

  bool operator==(const SurfaceGroupInfo&) const = default;
};

struct SurfaceCustomFunction {
  std::string name;
  std::string stage;  // "shared" for code emitted into both stages
  std::string code;

  bool operator==(const SurfaceCustomFunction&) const = default;
};

struct SurfacePassRequires {
  std::vector<std::string> vs;
  std::vector<std::string> ps;

  bool operator==(const SurfacePassRequires&) const = default;
};

struct SurfacePassPackage {
  SurfacePassRequires requires_;  // key "requires"
  std::string vs_surface_code;
  std::string ps_surface_code;
  std::string vs_runtime_code;
  std::string ps_runtime_code;

  bool operator==(const SurfacePassPackage&) const = default;
};

struct SurfacePackageDiagnostic {
  std::string severity;  // "error", "warning" or "info"; any text is read
  std::string code;
  std::string message;
  std::optional<std::uint64_t> line;
  std::optional<std::uint64_t> column;

  bool operator==(const SurfacePackageDiagnostic&) const = default;
};

struct MaterialSurfacePackage {
  std::string format;
  std::string compiled_at;
  std::string source_hash;
  std::string template_name;
  std::string shading_model;
  std::string material_effect_type;
  std::vector<std::string> material_usage;
  std::vector<std::string> supported_render_pass;
  std::int64_t render_queue = 0;
  std::int64_t sort_key = 0;
  bool support_bloom = false;
  std::map<std::string, jtf::Json> render_state;
  std::vector<SurfaceParameterSpec> parameter_table;
  std::vector<SurfaceGroupInfo> group_infos;
  std::map<std::string, SurfacePassPackage> passes;  // keyed by pass name
  std::vector<SurfaceCustomFunction> custom_funcs;
  std::vector<SurfacePackageDiagnostic> diagnostics;

  bool operator==(const MaterialSurfacePackage&) const = default;
};

// ---- reading ---------------------------------------------------------------------

// Reads a whole ".msfc" text: exactly one package value, then only white space.
jtf::Result<MaterialSurfacePackage, jtf::ReadError> deserialize_material_surface_package(std::string_view text);

// ---- file form -------------------------------------------------------------------

using jtf::PrettyJsonWriter;
using WriteOutcome = jtf::Result<void, std::string>;

WriteOutcome write_material_surface_package(const MaterialSurfacePackage& package, PrettyJsonWriter& writer);
WriteOutcome write_surface_parameter_spec(const SurfaceParameterSpec& spec, PrettyJsonWriter& writer);
WriteOutcome write_surface_group_info(const SurfaceGroupInfo& group, PrettyJsonWriter& writer);
WriteOutcome write_surface_custom_function(const SurfaceCustomFunction& function, PrettyJsonWriter& writer);
WriteOutcome write_surface_pass_requires(const SurfacePassRequires& requires_, PrettyJsonWriter& writer);
WriteOutcome write_surface_pass_package(const SurfacePassPackage& pass, PrettyJsonWriter& writer);
WriteOutcome write_surface_package_diagnostic(const SurfacePackageDiagnostic& diagnostic, PrettyJsonWriter& writer);

// The whole ".msfc" file text (writer at level 0 on an empty buffer).
jtf::Result<std::string, std::string> material_surface_package_file_text(const MaterialSurfacePackage& package);

// The surface's description from `template_name` to `render_state`, in this
// order: the package declares these fields and its bridge (the loader's view
// for the engine) carries the same ones.
template <class R>
std::vector<jtf::FieldDesc<R>> surface_description_fields() {
  using jtf::required_field;
  return {
      required_field("template_name", &R::template_name),
      required_field("shading_model", &R::shading_model),
      required_field("material_effect_type", &R::material_effect_type),
      required_field("material_usage", &R::material_usage),
      required_field("supported_render_pass", &R::supported_render_pass),
      required_field("render_queue", &R::render_queue),
      required_field("sort_key", &R::sort_key),
      required_field("support_bloom", &R::support_bloom),
      required_field("render_state", &R::render_state),
  };
}

}  // namespace kesto

// Field tables (declared order) of the seven records: the one description that
// reading and both written forms follow.
JTF_DECLARE_RECORD(kesto, SurfaceParameterSpec);
JTF_DECLARE_RECORD(kesto, SurfaceGroupInfo);
JTF_DECLARE_RECORD(kesto, SurfaceCustomFunction);
JTF_DECLARE_RECORD(kesto, SurfacePassRequires);
JTF_DECLARE_RECORD(kesto, SurfacePassPackage);
JTF_DECLARE_RECORD(kesto, SurfacePackageDiagnostic);
JTF_DECLARE_RECORD(kesto, MaterialSurfacePackage);
