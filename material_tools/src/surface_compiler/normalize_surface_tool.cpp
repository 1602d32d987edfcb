/*
 * Compiles one surface source into a package result. run_normalize_surface takes inline content or
 * a file and refuses an output path that is the source file. It then deletes any existing package
 * at the output path before compiling, reads the document and builds the package while collecting
 * diagnostics. The package file is written only when no diagnostic has severity "error", and it
 * uses display parameter types on a copy while the returned result keeps canonical types. The
 * field table at the end gives the result's JSON form.
 */
#include "surface_compiler/normalize_surface_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/core.h>

#include "common/parameter_type.h"
#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/paths.h"
#include "json_text_files/text.h"
#include "json_text_files/typed_record.h"
#include "surface_compiler/surface_document.h"
#include "surface_compiler/surface_package_builder.h"
#include "surface_package/package_diagnostics.h"

namespace kesto {

namespace {

// Label shown in "<inline:...>" when inline content comes without a non-blank label.
constexpr std::string_view kDefaultSurfaceLabel = "attached.msf";
constexpr std::string_view kJsonPackageEnding = ".msfc.json";

// display_path is what the result reports as source_path.
struct SurfaceSource {
  std::string text;
  std::string display_path;
  std::optional<struct stat> file;  // the file read, on the file road
};

ToolResult<SurfaceSource> choose_surface_source(const NormalizeSurfaceArgs& args) {
  const std::string path(jtf::trim_unicode_whitespace(args.surface_path));
  const std::string_view content =
      args.surface_content ? jtf::trim_unicode_whitespace(*args.surface_content) : std::string_view();
  // Non-blank inline content wins even when a path is also given; content that is only white space
  // counts as absent and falls through to the path.
  if (!content.empty()) {
    const std::string label = args.surface_label && !jtf::is_blank(*args.surface_label)
                                  ? std::string(jtf::trim_unicode_whitespace(*args.surface_label))
                                  : std::string(kDefaultSurfaceLabel);
    // A given path still names the source; without one, e.g. label "a.msf" shows as
    // "<inline:a.msf>".
    return SurfaceSource{std::string(content), path.empty() ? fmt::format("<inline:{}>", label) : path, std::nullopt};
  }
  if (path.empty()) {
    return tool_error(ToolError::invalid_input("missing required field: surface_path or surface_content"));
  }
  struct stat status {};
  // Any stat failure, not only a missing file, is reported as not found.
  if (jtf::path_has_nul(path) || ::stat(path.c_str(), &status) != 0) {
    return tool_error(ToolError::not_found("surface not found: " + path));
  }
  auto text = jtf::read_utf8_file(path);
  if (!text) return tool_error(ToolError::io(fmt::format("read surface '{}': {}", path, text.error())));
  return SurfaceSource{std::move(*text), path, status};
}

// Deleting the package path must never delete the source being compiled: a
// failed compile would then leave neither. Only the entry that unlink would
// remove counts, so a symbolic link to the source is not the source.
bool names_source_file(const std::string& package_path, const struct stat& source) {
  struct stat status {};
  // A path that cannot be lstat'ed names nothing, so it cannot be the source.
  if (jtf::path_has_nul(package_path) || ::lstat(package_path.c_str(), &status) != 0) return false;
  // The same device and inode means the same file, however either path is spelled.
  return status.st_dev == source.st_dev && status.st_ino == source.st_ino;
}

ToolResult<void> remove_stale_package(const std::string& package_path) {
  const auto failure = [&](const std::string& reason) {
    return tool_error(ToolError::io(fmt::format("remove stale package '{}': {}", package_path, reason)));
  };
  if (jtf::path_has_nul(package_path)) return failure(std::string(jtf::kNulInPathText));
  // One unlink: a folder at the path is an error, never something to delete.
  if (::unlink(package_path.c_str()) != 0 && errno != ENOENT) return failure(jtf::system_error_text(errno));
  return {};
}

// ASCII-only case folding, so "BaseColor" and "TINT_COLOR" both match.
bool contains_color(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered.find("color") != std::string::npos;
}

}  // namespace

// Maps the canonical type to the file's wording. A float with a range shows as "Range", and a
// float4 whose name or UI label contains "color" in any case shows as "Color", else "Vector".
// Types outside this table come back exactly as written in the spec, not canonicalised.
std::string display_parameter_type(const SurfaceParameterSpec& spec) {
  const std::string canonical = normalize_parameter_type(spec.type);
  if (canonical == "Cube") return "Cube";
  if (canonical == "float") return spec.range ? "Range" : "Float";
  if (canonical == "float2") return "Float2";
  if (canonical == "float3") return "Float3";
  if (canonical == "float4") return contains_color(spec.name) || contains_color(spec.ui_label) ? "Color" : "Vector";
  if (canonical == "tex2d") return "2D";
  return spec.type;
}

ToolResult<void> write_surface_package_file(const MaterialSurfacePackage& package, const std::string& package_path) {
  // Folders are created only when the path has a non-empty parent; a bare file name is written
  // relative to the working folder.
  const std::string parent(jtf::path_parent(package_path).value_or(std::string_view()));
  if (!parent.empty()) {
    if (auto created = jtf::create_folders(parent); !created) {
      return tool_error(ToolError::io(fmt::format("create package parent '{}': {}", parent, created.error())));
    }
  }
  // Display types go into a copy, so the caller's package keeps the canonical types that the
  // result returns.
  MaterialSurfacePackage file_copy = package;
  for (SurfaceParameterSpec& spec : file_copy.parameter_table) spec.type = display_parameter_type(spec);
  auto text = material_surface_package_file_text(file_copy);
  if (!text) return tool_error(ToolError::invalid_input("serialize .msfc package: " + text.error()));
  if (auto written = jtf::write_whole_file(package_path, {*text}); !written) {
    return tool_error(ToolError::io(fmt::format("write package '{}': {}", package_path, written.error())));
  }
  return {};
}

std::optional<std::string> surface_package_path(const std::optional<std::string>& output_path) {
  if (!output_path) return std::nullopt;
  std::string path(jtf::trim_unicode_whitespace(*output_path));
  if (path.empty()) return std::nullopt;
  // e.g. "out/a.msfc.json" becomes "out/a.msfc"; any other ending is kept as given.
  if (path.ends_with(kJsonPackageEnding)) path.replace(path.size() - kJsonPackageEnding.size(), std::string::npos, ".msfc");
  return path;
}

ToolResult<NormalizeSurfaceResult> run_normalize_surface(const NormalizeSurfaceArgs& args) {
  auto source = choose_surface_source(args);
  if (!source) return tool_error(std::move(source).error());
  const std::optional<std::string> package_path = surface_package_path(args.output_path);

  if (package_path) {
    // Checked before removal, because removal is a plain unlink that would otherwise delete the
    // source itself.
    if (source->file && names_source_file(*package_path, *source->file)) {
      return tool_error(
          ToolError::invalid_input(fmt::format("output_path names the surface source itself: {}", *package_path)));
    }
    // The old package goes before compiling, so a failed read, build or write leaves no package
    // that no longer matches the source.
    if (auto removed = remove_stale_package(*package_path); !removed) return tool_error(std::move(removed).error());
  }

  auto document = read_surface_document(source->text);
  if (!document) return tool_error(std::move(document).error());
  std::vector<SurfacePackageDiagnostic> diagnostics;
  auto package = build_surface_package(source->text, std::move(*document), diagnostics);
  if (!package) return tool_error(std::move(package).error());

  NormalizeSurfaceResult result;
  result.schema = std::string(kNormalizeSurfaceSchema);
  // ok looks only at severity "error"; warnings never block the write.
  result.ok = std::none_of(diagnostics.begin(), diagnostics.end(),
                           [](const SurfacePackageDiagnostic& d) { return d.severity == "error"; });
  result.source_path = std::move(source->display_path);
  if (result.ok && package_path) {
    if (auto written = write_surface_package_file(*package, *package_path); !written) {
      return tool_error(std::move(written).error());
    }
    result.package_path = package_path;
  }
  result.warnings = warning_diagnostics_as_messages(diagnostics);
  result.errors = error_diagnostics_as_messages(diagnostics);
  // The budget and the package are reported even when ok is false and nothing was written.
  result.texture_budget =
      compute_texture_budget(package->parameter_table, package->shading_model, package->material_effect_type);
  result.package = std::move(*package);
  return result;
}

// The field table below drives this conversion.
jtf::Result<jtf::Json, std::string> serialize_normalize_surface_result(NormalizeSurfaceResult&& result) {
  return jtf::to_json_value(std::move(result));
}

}  // namespace kesto

const std::vector<jtf::FieldDesc<kesto::NormalizeSurfaceResult>>&
jtf::RecordDecl<kesto::NormalizeSurfaceResult>::fields() {
  using R = kesto::NormalizeSurfaceResult;
  // `package_path` is written as null when no file was written.
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("ok", &R::ok),
      required_field("source_path", &R::source_path),
      required_field("package_path", &R::package_path),
      required_field("package", &R::package),
      required_field("texture_budget", &R::texture_budget),
      required_field("warnings", &R::warnings),
      required_field("errors", &R::errors),
  };
  // Function-local static: the table is built on the first call and shared by every later call.
  return f;
}
