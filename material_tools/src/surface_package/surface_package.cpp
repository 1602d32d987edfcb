#include "surface_package/surface_package.h"
#include "common/json_fields.h"
#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

#include <utility>

namespace kesto {

// ---- reading ---------------------------------------------------------------------

jtf::Result<MaterialSurfacePackage, jtf::ReadError> deserialize_material_surface_package(std::string_view text) {
  return jtf::read_record_from_text<MaterialSurfacePackage>(text);
}

// ---- file form -------------------------------------------------------------------

void PrettyJsonWriter::line_break() {
  out_.push_back('\n');
  out_.append(level_ * 2, ' ');
}

void PrettyJsonWriter::begin_object() {
  out_.push_back('{');
  has_members_.push_back(false);
  ++level_;
}

void PrettyJsonWriter::key(std::string_view name) {
  if (has_members_.back()) out_.push_back(',');
  has_members_.back() = true;
  line_break();
  jtf::append_json_string(out_, name);
  out_.append(": ");
}

void PrettyJsonWriter::end_object() {
  --level_;
  // An empty object stays "{}" on the line that opened it.
  if (has_members_.back()) line_break();
  has_members_.pop_back();
  out_.push_back('}');
}

void PrettyJsonWriter::begin_array() {
  out_.push_back('[');
  has_members_.push_back(false);
  ++level_;
}

void PrettyJsonWriter::element() {
  if (has_members_.back()) out_.push_back(',');
  has_members_.back() = true;
  line_break();
}

void PrettyJsonWriter::end_array() {
  --level_;
  if (has_members_.back()) line_break();
  has_members_.pop_back();
  out_.push_back(']');
}

void PrettyJsonWriter::string(std::string_view text) { jtf::append_json_string(out_, text); }

void PrettyJsonWriter::boolean(bool value) { out_.append(value ? "true" : "false"); }

void PrettyJsonWriter::integer(std::int64_t value) { out_.append(std::to_string(value)); }

void PrettyJsonWriter::unsigned_integer(std::uint64_t value) { out_.append(std::to_string(value)); }

void PrettyJsonWriter::float_number(double value) { out_.append(jtf::format_json_float(value)); }

void PrettyJsonWriter::value(const jtf::Json& value) {
  if (value.is_object()) {
    begin_object();
    for (const auto& [name, member] : value.items()) {
      key(name);
      this->value(member);
    }
    end_object();
  } else if (value.is_array()) {
    begin_array();
    for (const auto& item : value) {
      element();
      this->value(item);
    }
    end_array();
  } else {
    out_.append(jtf::write_compact(value));
  }
}

void PrettyJsonWriter::string_list(const std::vector<std::string>& items) {
  begin_array();
  for (const auto& item : items) {
    element();
    string(item);
  }
  end_array();
}

namespace {

template <class T, class WriteItem>
WriteOutcome write_record_list(const std::vector<T>& items, PrettyJsonWriter& writer, WriteItem write_item) {
  writer.begin_array();
  for (const auto& item : items) {
    writer.element();
    if (auto written = write_item(item, writer); !written) return written;
  }
  writer.end_array();
  return {};
}

}  // namespace

WriteOutcome write_surface_parameter_spec(const SurfaceParameterSpec& spec, PrettyJsonWriter& writer) {
  writer.begin_object();
  writer.key("name");
  writer.string(spec.name);
  writer.key("ui_label");
  writer.string(spec.ui_label);
  writer.key("type");
  writer.string(spec.type);
  writer.key("default");
  writer.value(spec.default_value);
  if (!spec.instance_visible) {
    writer.key("instance_visible");
    writer.boolean(false);
  }
  if (spec.range) {
    writer.key("range");
    writer.begin_array();
    for (const double bound : *spec.range) {
      writer.element();
      writer.float_number(bound);
    }
    writer.end_array();
  }
  if (spec.comment) {
    writer.key("comment");
    writer.string(*spec.comment);
  }
  writer.end_object();
  return {};
}

WriteOutcome write_surface_group_info(const SurfaceGroupInfo& group, PrettyJsonWriter& writer) {
  writer.begin_object();
  writer.key("group_name");
  writer.string(group.group_name);
  writer.key("parameters");
  writer.string_list(group.parameters);
  writer.end_object();
  return {};
}

WriteOutcome write_surface_custom_function(const SurfaceCustomFunction& function, PrettyJsonWriter& writer) {
  writer.begin_object();
  writer.key("name");
  writer.string(function.name);
  writer.key("stage");
  writer.string(function.stage);
  writer.key("code");
  writer.string(function.code);
  writer.end_object();
  return {};
}

WriteOutcome write_surface_pass_requires(const SurfacePassRequires& requires_, PrettyJsonWriter& writer) {
  writer.begin_object();
  writer.key("vs");
  writer.string_list(requires_.vs);
  writer.key("ps");
  writer.string_list(requires_.ps);
  writer.end_object();
  return {};
}

WriteOutcome write_surface_pass_package(const SurfacePassPackage& pass, PrettyJsonWriter& writer) {
  writer.begin_object();
  writer.key("requires");
  if (auto written = write_surface_pass_requires(pass.requires_, writer); !written) return written;
  writer.key("vs_surface_code");
  writer.string(pass.vs_surface_code);
  writer.key("ps_surface_code");
  writer.string(pass.ps_surface_code);
  writer.key("vs_runtime_code");
  writer.string(pass.vs_runtime_code);
  writer.key("ps_runtime_code");
  writer.string(pass.ps_runtime_code);
  writer.end_object();
  return {};
}

WriteOutcome write_surface_package_diagnostic(const SurfacePackageDiagnostic& diagnostic, PrettyJsonWriter& writer) {
  writer.begin_object();
  writer.key("severity");
  writer.string(diagnostic.severity);
  writer.key("code");
  writer.string(diagnostic.code);
  writer.key("message");
  writer.string(diagnostic.message);
  if (diagnostic.line) {
    writer.key("line");
    writer.unsigned_integer(*diagnostic.line);
  }
  if (diagnostic.column) {
    writer.key("column");
    writer.unsigned_integer(*diagnostic.column);
  }
  writer.end_object();
  return {};
}

WriteOutcome write_material_surface_package(const MaterialSurfacePackage& package, PrettyJsonWriter& writer) {
  writer.begin_object();
  writer.key("format");
  writer.string(package.format);
  writer.key("compiled_at");
  writer.string(package.compiled_at);
  writer.key("source_hash");
  writer.string(package.source_hash);
  writer.key("template_name");
  writer.string(package.template_name);
  writer.key("shading_model");
  writer.string(package.shading_model);
  writer.key("material_effect_type");
  writer.string(package.material_effect_type);
  writer.key("material_usage");
  writer.string_list(package.material_usage);
  writer.key("supported_render_pass");
  writer.string_list(package.supported_render_pass);
  writer.key("render_queue");
  writer.integer(package.render_queue);
  writer.key("sort_key");
  writer.integer(package.sort_key);
  writer.key("support_bloom");
  writer.boolean(package.support_bloom);

  writer.key("render_state");
  writer.begin_object();
  for (const auto& [name, setting] : package.render_state) {
    writer.key(name);
    writer.value(setting);
  }
  writer.end_object();

  writer.key("parameter_table");
  if (auto written = write_record_list(package.parameter_table, writer, &write_surface_parameter_spec); !written) {
    return written;
  }
  writer.key("group_infos");
  if (auto written = write_record_list(package.group_infos, writer, &write_surface_group_info); !written) {
    return written;
  }

  writer.key("passes");
  writer.begin_object();
  for (const auto& [name, pass] : package.passes) {
    writer.key(name);
    if (auto written = write_surface_pass_package(pass, writer); !written) return written;
  }
  writer.end_object();

  writer.key("custom_funcs");
  if (auto written = write_record_list(package.custom_funcs, writer, &write_surface_custom_function); !written) {
    return written;
  }
  writer.key("diagnostics");
  if (auto written = write_record_list(package.diagnostics, writer, &write_surface_package_diagnostic); !written) {
    return written;
  }
  writer.end_object();
  return {};
}

jtf::Result<std::string, std::string> material_surface_package_file_text(const MaterialSurfacePackage& package) {
  std::string text;
  PrettyJsonWriter writer(text);
  if (auto written = write_material_surface_package(package, writer); !written) {
    return jtf::make_unexpected(std::move(written).error());
  }
  return text;
}

// ---- value form ------------------------------------------------------------------

namespace {

template <class T>
jtf::Json record_array(const std::vector<T>& items, jtf::Json (*serialize)(const T&)) {
  jtf::Json out = jtf::Json::array();
  out.get_ref<jtf::Json::array_t&>().reserve(items.size());
  for (const auto& item : items) out.push_back(serialize(item));
  return out;
}

}  // namespace

jtf::Json serialize_surface_parameter_spec(const SurfaceParameterSpec& spec) {
  jtf::Json out = jtf::Json::object();
  out["name"] = spec.name;
  out["ui_label"] = spec.ui_label;
  out["type"] = spec.type;
  out["default"] = spec.default_value;
  if (!spec.instance_visible) out["instance_visible"] = false;
  if (spec.range) out["range"] = jtf::Json::array({(*spec.range)[0], (*spec.range)[1]});
  if (spec.comment) out["comment"] = *spec.comment;
  return out;
}

jtf::Json serialize_surface_group_info(const SurfaceGroupInfo& group) {
  jtf::Json out = jtf::Json::object();
  out["group_name"] = group.group_name;
  out["parameters"] = string_array(group.parameters);
  return out;
}

jtf::Json serialize_surface_custom_function(const SurfaceCustomFunction& function) {
  jtf::Json out = jtf::Json::object();
  out["name"] = function.name;
  out["stage"] = function.stage;
  out["code"] = function.code;
  return out;
}

jtf::Json serialize_surface_pass_requires(const SurfacePassRequires& requires_) {
  jtf::Json out = jtf::Json::object();
  out["vs"] = string_array(requires_.vs);
  out["ps"] = string_array(requires_.ps);
  return out;
}

jtf::Json serialize_surface_pass_package(const SurfacePassPackage& pass) {
  jtf::Json out = jtf::Json::object();
  out["requires"] = serialize_surface_pass_requires(pass.requires_);
  out["vs_surface_code"] = pass.vs_surface_code;
  out["ps_surface_code"] = pass.ps_surface_code;
  out["vs_runtime_code"] = pass.vs_runtime_code;
  out["ps_runtime_code"] = pass.ps_runtime_code;
  return out;
}

jtf::Json serialize_surface_package_diagnostic(const SurfacePackageDiagnostic& diagnostic) {
  jtf::Json out = jtf::Json::object();
  out["severity"] = diagnostic.severity;
  out["code"] = diagnostic.code;
  out["message"] = diagnostic.message;
  if (diagnostic.line) out["line"] = *diagnostic.line;
  if (diagnostic.column) out["column"] = *diagnostic.column;
  return out;
}

jtf::Json serialize_material_surface_package(const MaterialSurfacePackage& package) {
  jtf::Json out = jtf::Json::object();
  out["format"] = package.format;
  out["compiled_at"] = package.compiled_at;
  out["source_hash"] = package.source_hash;
  out["template_name"] = package.template_name;
  out["shading_model"] = package.shading_model;
  out["material_effect_type"] = package.material_effect_type;
  out["material_usage"] = string_array(package.material_usage);
  out["supported_render_pass"] = string_array(package.supported_render_pass);
  out["render_queue"] = package.render_queue;
  out["sort_key"] = package.sort_key;
  out["support_bloom"] = package.support_bloom;
  jtf::Json render_state = jtf::Json::object();
  for (const auto& [name, setting] : package.render_state) render_state[name] = setting;
  out["render_state"] = std::move(render_state);
  out["parameter_table"] = record_array(package.parameter_table, &serialize_surface_parameter_spec);
  out["group_infos"] = record_array(package.group_infos, &serialize_surface_group_info);
  jtf::Json passes = jtf::Json::object();
  for (const auto& [name, pass] : package.passes) passes[name] = serialize_surface_pass_package(pass);
  out["passes"] = std::move(passes);
  out["custom_funcs"] = record_array(package.custom_funcs, &serialize_surface_custom_function);
  out["diagnostics"] = record_array(package.diagnostics, &serialize_surface_package_diagnostic);
  return out;
}

}  // namespace kesto

// ---- field tables ------------------------------------------------------------------

using jtf::defaulted_field;
using jtf::FieldDesc;
using jtf::optional_field;
using jtf::required_field;

const std::vector<FieldDesc<kesto::SurfaceParameterSpec>>& jtf::RecordDecl<kesto::SurfaceParameterSpec>::fields() {
  using R = kesto::SurfaceParameterSpec;
  static const std::vector<FieldDesc<R>> f = {
      required_field("name", &R::name),
      required_field("ui_label", &R::ui_label),
      required_field("type", &R::type),
      required_field("default", &R::default_value),
      defaulted_field("instance_visible", &R::instance_visible, true),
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

const std::vector<FieldDesc<kesto::MaterialSurfacePackage>>& jtf::RecordDecl<kesto::MaterialSurfacePackage>::fields() {
  using R = kesto::MaterialSurfacePackage;
  static const std::vector<FieldDesc<R>> f = {
      required_field("format", &R::format),
      required_field("compiled_at", &R::compiled_at),
      required_field("source_hash", &R::source_hash),
      required_field("template_name", &R::template_name),
      required_field("shading_model", &R::shading_model),
      required_field("material_effect_type", &R::material_effect_type),
      required_field("material_usage", &R::material_usage),
      required_field("supported_render_pass", &R::supported_render_pass),
      required_field("render_queue", &R::render_queue),
      required_field("sort_key", &R::sort_key),
      required_field("support_bloom", &R::support_bloom),
      required_field("render_state", &R::render_state),
      required_field("parameter_table", &R::parameter_table),
      required_field("group_infos", &R::group_infos),
      required_field("passes", &R::passes),
      required_field("custom_funcs", &R::custom_funcs),
      required_field("diagnostics", &R::diagnostics),
  };
  return f;
}
