/*
 * Checks the export-route record's JSON form: the filled record gives fixed texts and true flags,
 * and a default-constructed record gives three empty texts and two false flags.
 */
#include "template/hlsl_export_route.h"

#include <gtest/gtest.h>

#include "json_text_files/json.h"

namespace {

using jtf::Json;

TEST(HlslExportRoute, FullFormSerializesFixedValuesWithRealBooleans) {
  const Json written = kesto::serialize_hlsl_export_route(kesto::hlsl_export_route());
  const Json expected = {
      {"generator_api", "qv_plugin_material::hlsl_exporter::export_hlsl"},
      {"compile_api", "N/A (text export only)"},
      {"debug_dump_route", "AST-based material-surface HLSL generator"},
      {"engine_route_available", true},
      {"vesk_route_available", true},
  };
  EXPECT_EQ(written, expected);
  // The flags must be stored as JSON booleans, not as numbers or texts.
  EXPECT_TRUE(written["engine_route_available"].is_boolean());
}

TEST(HlslExportRoute, EmptyFormHasEmptyTextsAndFalseFlags) {
  // The expected text lists keys alphabetically, not in the order used above, so write_compact's
  // key order is checked along with the values.
  EXPECT_EQ(jtf::write_compact(kesto::serialize_hlsl_export_route(kesto::HlslExportRoute{})),
            R"({"compile_api":"","debug_dump_route":"","engine_route_available":false,"generator_api":"",)"
            R"("vesk_route_available":false})");
}

}  // namespace
