#include "template/hlsl_export_route.h"

#include "json_text_files/json.h"

namespace kesto {

HlslExportRoute hlsl_export_route() {
  return HlslExportRoute{
      .generator_api = "qv_plugin_material::hlsl_exporter::export_hlsl",
      .compile_api = "N/A (text export only)",
      .debug_dump_route = "AST-based material-surface HLSL generator",
      .engine_route_available = true,
      .vesk_route_available = true,
  };
}

jtf::Json serialize_hlsl_export_route(const HlslExportRoute& route) {
  jtf::Json out = jtf::Json::object();
  out["generator_api"] = route.generator_api;
  out["compile_api"] = route.compile_api;
  out["debug_dump_route"] = route.debug_dump_route;
  out["engine_route_available"] = route.engine_route_available;
  out["vesk_route_available"] = route.vesk_route_available;
  return out;
}

}  // namespace kesto
