#pragma once
// The fixed record that tells how HLSL text is produced.

#include <string>

#include "json_text_files/json_fwd.h"
#include "json_text_files/record_decl.h"

namespace kesto {

struct HlslExportRoute {
  std::string generator_api;
  std::string compile_api;
  std::string debug_dump_route;
  bool engine_route_available = false;
  bool vesk_route_available = false;
};

// The full form with the fixed values.
HlslExportRoute hlsl_export_route();
// The empty form (a default-constructed record) is used where exportability was not asked for.

jtf::Json serialize_hlsl_export_route(const HlslExportRoute& route);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, HlslExportRoute);
