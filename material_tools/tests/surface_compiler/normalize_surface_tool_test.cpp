/*
 * Tests the output side of the surface tool: how canonical parameter types are shown, how a
 * requested package path is cleaned, and that writing a built package reproduces a stored fixture
 * byte for byte. The write test runs the full chain, reading the .msf fixture, building the
 * package and writing it into a scratch folder.
 */
#include "surface_compiler/normalize_surface_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/scratch_dir.h"
#include "surface_compiler/surface_document.h"
#include "surface_compiler/surface_package_builder.h"

namespace kesto {
namespace {

// A missing fixture fails the test and returns an empty string, so the caller's comparison fails
// as well.
std::string read_fixture(const std::string& name) {
  auto text = jtf::read_file_bytes(std::filesystem::path(MSF_FIXTURES_DIR) / name);
  EXPECT_TRUE(text.has_value()) << name;
  return text ? *text : std::string();
}

TEST(DisplayParameterType, ShowsAuthoringNamesOfCanonicalTypes) {
  // The cases show 'COLOR' in a name or 'Color' in a label making float4 show as Color, while
  // 'Colour' alone gives Vector; float becomes Range once a range is set, and unknown types pass
  // through untrimmed.
  const auto display = [](std::string name, std::string label, std::string type, bool range = false) {
    SurfaceParameterSpec spec{std::move(name), std::move(label), std::move(type), jtf::Json(), true, std::nullopt,
                              std::nullopt};
    if (range) spec.range = std::array<double, 2>{0, 1};
    return display_parameter_type(spec);
  };
  EXPECT_EQ(display("_A", "A", "Cube"), "Cube");
  EXPECT_EQ(display("_A", "A", "float", true), "Range");
  EXPECT_EQ(display("_A", "A", "float"), "Float");
  EXPECT_EQ(display("_A", "A", "float2"), "Float2");
  EXPECT_EQ(display("_A", "A", "float3"), "Float3");
  EXPECT_EQ(display("_TintCOLOR", "A", "float4"), "Color");
  EXPECT_EQ(display("_A", "Base colour or Color", "float4"), "Color");
  EXPECT_EQ(display("_A", "Colour", "float4"), "Vector");
  EXPECT_EQ(display("_A", "A", "tex2d"), "2D");
  EXPECT_EQ(display("_A", "A", " Gradient "), " Gradient ");
}

// Only a lowercase '.msfc.json' ending is cut to '.msfc', after trimming, and blank text counts as
// no path.
TEST(SurfacePackagePath, TrimsAndTurnsAJsonEndingIntoMsfc) {
  EXPECT_EQ(surface_package_path(std::nullopt), std::nullopt);
  EXPECT_EQ(surface_package_path(" \t"), std::nullopt);
  EXPECT_EQ(surface_package_path(" out/a.msfc.json "), "out/a.msfc");
  EXPECT_EQ(surface_package_path("a.MSFC.JSON"), "a.MSFC.JSON");
  EXPECT_EQ(surface_package_path("a.json"), "a.json");
}

// The whole file, byte for byte: display types, field order, no final line feed.
TEST(WriteSurfacePackageFile, WritesExactlyTheExpectedBytes) {
  const std::string source = read_fixture("lit.msf");
  auto document = read_surface_document(source);
  ASSERT_TRUE(document.has_value()) << document.error().message;
  std::vector<SurfacePackageDiagnostic> diagnostics;
  auto package = build_surface_package(source, std::move(*document), diagnostics);
  ASSERT_TRUE(package.has_value()) << package.error().message;
  package->compiled_at = "2026-01-02T03:04:05.006+01:00";

  const jtf::testing::ScratchDir folder;
  // The file goes into a folder that does not yet exist in the fresh scratch directory, so writing
  // has to create it.
  const std::string path = folder / "nested/lit.msfc";
  const auto written = write_surface_package_file(*package, path);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  const auto bytes = jtf::read_file_bytes(path);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, read_fixture("lit.msfc"));
  // In memory the table keeps the canonical type, while the file holds display types.
  EXPECT_EQ(package->parameter_table[0].type, "tex2d");
}

}  // namespace
}  // namespace kesto
