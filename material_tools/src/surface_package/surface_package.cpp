/*
 * Reads and writes the compiled material-surface package and its sub-records by handing each
 * record type to the jtf record machinery, which is driven entirely by the field tables at the end
 * of the file. Reading goes straight from text to a MaterialSurfacePackage through
 * read_record_from_text. Each write_* function passes its record to one shared template that emits
 * it through a PrettyJsonWriter. material_surface_package_file_text points that writer at a fresh
 * string and returns the finished text or the writer's error. The field tables are function-local
 * statics built once on first use, and their order is both the positional read order and the
 * written order.
 */
#include "surface_package/surface_package.h"
#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

#include <utility>

namespace kesto {

// ---- reading ---------------------------------------------------------------------

jtf::Result<MaterialSurfacePackage, jtf::ReadError> deserialize_material_surface_package(std::string_view text) {
  // The result holds either the whole package or the ReadError, so a caller never sees a partly
  // filled package.
  return jtf::read_record_from_text<MaterialSurfacePackage>(text);
}

// ---- file form -------------------------------------------------------------------

namespace {

// One template serves all seven writers, so each record's written layout comes only from its
// RecordDecl field table. Nothing from write_record_text is checked, so the outcome here is always
// success.
template <class R>
WriteOutcome write_file_form(const R& record, PrettyJsonWriter& writer) {
  jtf::write_record_text(record, writer);
  // The empty braced value builds the success state of Result<void, std::string>.
  return {};
}

}  // namespace

WriteOutcome write_material_surface_package(const MaterialSurfacePackage& package, PrettyJsonWriter& writer) {
  return write_file_form(package, writer);
}
WriteOutcome write_surface_parameter_spec(const SurfaceParameterSpec& spec, PrettyJsonWriter& writer) {
  return write_file_form(spec, writer);
}
WriteOutcome write_surface_group_info(const SurfaceGroupInfo& group, PrettyJsonWriter& writer) {
  return write_file_form(group, writer);
}
WriteOutcome write_surface_custom_function(const SurfaceCustomFunction& function, PrettyJsonWriter& writer) {
  return write_file_form(function, writer);
}
WriteOutcome write_surface_pass_requires(const SurfacePassRequires& requires_, PrettyJsonWriter& writer) {
  return write_file_form(requires_, writer);
}
WriteOutcome write_surface_pass_package(const SurfacePassPackage& pass, PrettyJsonWriter& writer) {
  return write_file_form(pass, writer);
}
WriteOutcome write_surface_package_diagnostic(const SurfacePackageDiagnostic& diagnostic, PrettyJsonWriter& writer) {
  return write_file_form(diagnostic, writer);
}

jtf::Result<std::string, std::string> material_surface_package_file_text(const MaterialSurfacePackage& package) {
  std::string text;
  PrettyJsonWriter writer(text);
  // The if-initializer keeps `written` scoped to the failure branch, and its error string is moved
  // into the unexpected value.
  if (auto written = write_material_surface_package(package, writer); !written) {
    return jtf::make_unexpected(std::move(written).error());
  }
  // The writer filled `text` through the reference it was built with, so after the write this
  // string is the complete file text.
  return text;
}

}  // namespace kesto

// ---- field tables ------------------------------------------------------------------

using jtf::defaulted_field;
using jtf::FieldDesc;
using jtf::optional_field;
using jtf::required_field;

// The order here is the written order and the positional read order; the JSON key "default" maps
// to default_value, and instance_visible is written only when it differs from true.
const std::vector<FieldDesc<kesto::SurfaceParameterSpec>>& jtf::RecordDecl<kesto::SurfaceParameterSpec>::fields() {
  using R = kesto::SurfaceParameterSpec;
  // The table is built once, on the first call, and returned by reference, so every read and write
  // of this record shares the same description.
  static const std::vector<FieldDesc<R>> f = {
      required_field("name", &R::name),
      required_field("ui_label", &R::ui_label),
      required_field("type", &R::type),
      required_field("default", &R::default_value),
      defaulted_field("instance_visible", &R::instance_visible, true, jtf::written_unless_default),
      optional_field("range", &R::range),
      optional_field("comment", &R::comment),
  };
  return f;
}

const std::vector<FieldDesc<kesto::SurfaceGroupInfo>>& jtf::RecordDecl<kesto::SurfaceGroupInfo>::fields() {
  using R = kesto::SurfaceGroupInfo;
  static const std::vector<FieldDesc<R>> f = {
      required_field("group_name", &R::group_name),
      required_field("parameters", &R::parameters),
  };
  return f;
}

const std::vector<FieldDesc<kesto::SurfaceCustomFunction>>& jtf::RecordDecl<kesto::SurfaceCustomFunction>::fields() {
  using R = kesto::SurfaceCustomFunction;
  static const std::vector<FieldDesc<R>> f = {
      required_field("name", &R::name),
      required_field("stage", &R::stage),
      required_field("code", &R::code),
  };
  return f;
}

const std::vector<FieldDesc<kesto::SurfacePassRequires>>& jtf::RecordDecl<kesto::SurfacePassRequires>::fields() {
  using R = kesto::SurfacePassRequires;
  static const std::vector<FieldDesc<R>> f = {
      required_field("vs", &R::vs),
      required_field("ps", &R::ps),
  };
  return f;
}

// The member requires_ is read and written under the JSON key "requires".
const std::vector<FieldDesc<kesto::SurfacePassPackage>>& jtf::RecordDecl<kesto::SurfacePassPackage>::fields() {
  using R = kesto::SurfacePassPackage;
  static const std::vector<FieldDesc<R>> f = {
      required_field("requires", &R::requires_),
      required_field("vs_surface_code", &R::vs_surface_code),
      required_field("ps_surface_code", &R::ps_surface_code),
      required_field("vs_runtime_code", &R::vs_runtime_code),
      required_field("ps_runtime_code", &R::ps_runtime_code),
  };
  return f;
}

// line and column are optional fields, so each is omitted when absent and may be missing on read.
const std::vector<FieldDesc<kesto::SurfacePackageDiagnostic>>&
jtf::RecordDecl<kesto::SurfacePackageDiagnostic>::fields() {
  using R = kesto::SurfacePackageDiagnostic;
  static const std::vector<FieldDesc<R>> f = {
      required_field("severity", &R::severity),
      required_field("code", &R::code),
      required_field("message", &R::message),
      optional_field("line", &R::line),
      optional_field("column", &R::column),
  };
  return f;
}

// The package table is built in a lambda because its middle block comes from
// surface_description_fields, which other record types share. That block must sit between
// source_hash and parameter_table.
const std::vector<FieldDesc<kesto::MaterialSurfacePackage>>& jtf::RecordDecl<kesto::MaterialSurfacePackage>::fields() {
  using R = kesto::MaterialSurfacePackage;
  static const std::vector<FieldDesc<R>> f = [] {
    std::vector<FieldDesc<R>> fields = {
        required_field("format", &R::format),
        required_field("compiled_at", &R::compiled_at),
        required_field("source_hash", &R::source_hash),
    };
    // Each FieldDesc is moved out of the temporary vector, and the shared block keeps its own
    // order.
    for (auto& field : kesto::surface_description_fields<R>()) fields.push_back(std::move(field));
    fields.push_back(required_field("parameter_table", &R::parameter_table));
    fields.push_back(required_field("group_infos", &R::group_infos));
    fields.push_back(required_field("passes", &R::passes));
    fields.push_back(required_field("custom_funcs", &R::custom_funcs));
    fields.push_back(required_field("diagnostics", &R::diagnostics));
    return fields;
  }();
  return f;
}
