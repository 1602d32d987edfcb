/*
 * Builds the fixed record naming how HLSL text is produced and turns it into a JSON value through
 * the field table at the end of the file, whose order sets the key order of that value.
 */
#include "template/hlsl_export_route.h"

#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace kesto {

// Designated initializers have to follow the member declaration order of HlslExportRoute.
HlslExportRoute hlsl_export_route() {
  return HlslExportRoute{
      .generator_api = "qv_plugin_material::hlsl_exporter::export_hlsl",
      .compile_api = "N/A (text export only)",
      .debug_dump_route = "AST-based material-surface HLSL generator",
      .engine_route_available = true,
      .vesk_route_available = true,
  };
}

// The keys come from the RecordDecl table below, not from the member names.
jtf::Json serialize_hlsl_export_route(const HlslExportRoute& route) { return jtf::to_json_value(route); }

}  // namespace kesto

const std::vector<jtf::FieldDesc<kesto::HlslExportRoute>>& jtf::RecordDecl<kesto::HlslExportRoute>::fields() {
  using R = kesto::HlslExportRoute;
  static const std::vector<FieldDesc<R>> f = {
      required_field("generator_api", &R::generator_api),
      required_field("compile_api", &R::compile_api),
      required_field("debug_dump_route", &R::debug_dump_route),
      required_field("engine_route_available", &R::engine_route_available),
      required_field("vesk_route_available", &R::vesk_route_available),
  };
  return f;
}
