/*
 * Loads a template, generates HLSL from its material AST, optionally writes that HLSL to files,
 * and builds the result record that is serialized to JSON. export_template_hlsl reads the template
 * together with its AST payload and then retires the document; export_loaded_template_hlsl starts
 * from a template the caller already holds. Both pass their generation result to
 * export_generated_hlsl, which returns any generation error before writing anything. It calls
 * write_hlsl_files only when files are requested, then moves the generated texts into the result
 * and attaches each pass's paths by render pass text. The record declarations at the end fix the
 * JSON field names and their order.
 */
#include "hlsl_exporter/hlsl_export_tool.h"

#include <fmt/core.h>

#include "hlsl_exporter/template_ast_loader.h"
#include "json_text_files/typed_record.h"
#include "template/template_loader.h"
#include "json_text_files/json.h"
#include "json_text_files/text.h"
#include "json_text_files/files.h"
#include "json_text_files/paths.h"

namespace kesto {

namespace {

// Copied into the reason field of every result built here.
constexpr std::string_view kReason =
    "Vesk-side AST exporter generated material-surface HLSL successfully. The output reconstructs parameter "
    "declarations, material-surface assignments, and custom function bodies without relying on the engine runtime.";
// Joined onto the template's parent folder, or onto "." when the path has no parent.
constexpr std::string_view kDefaultOutputFolder = "kesto-material-hlsl";

}  // namespace

// Falls back to "material" when path_stem yields nothing or yields bytes that are not valid UTF-8,
// so the file names built from it stay valid text.
std::string hlsl_file_stem(std::string_view source_path) {
  const auto stem = jtf::path_stem(source_path);
  if (!stem || !jtf::is_valid_utf8(*stem)) return "material";
  return std::string(*stem);
}

std::string default_hlsl_output_dir(std::string_view source_path) {
  const auto parent = jtf::path_parent(source_path);
  return jtf::path_join(parent ? *parent : std::string_view("."), kDefaultOutputFolder);
}

// Lowercased first, so passes whose texts differ only in case get the same file name part.
std::string pass_file_name_part(std::string_view render_pass) {
  // Separators would leave the output folder; NUL and control characters
  // would cut or garble the file name.
  return jtf::file_name_safe(jtf::ascii_lower(render_pass), "");
}

// Writes the combined file, then each pass's VS and PS files, and returns an io error at the first
// failure; files written before that stay on disk. For example, stem "Rock" and pass "Forward"
// give "Rock.material.hlsl", "Rock.forward.vs.hlsl" and "Rock.forward.ps.hlsl".
ToolResult<WrittenHlslFiles> write_hlsl_files(const std::string& source_path,
                                              const std::optional<std::string>& output_dir,
                                              const GeneratedHlsl& generated) {
  const std::string stem = hlsl_file_stem(source_path);
  WrittenHlslFiles written;
  written.output_dir = output_dir ? *output_dir : default_hlsl_output_dir(source_path);
  const std::string& dir = written.output_dir;

  // An empty directory skips folder creation, and the file names are then joined onto the empty
  // string.
  if (!dir.empty()) {
    if (auto created = jtf::create_folders(dir); !created) {
      return tool_error(ToolError::io(fmt::format("create HLSL output dir '{}': {}", dir, created.error())));
    }
  }

  written.combined_hlsl_path = jtf::path_join(dir, stem + ".material.hlsl");
  // Each text is written followed by one line feed, because the generated texts end without one.
  if (auto done = jtf::write_whole_file(written.combined_hlsl_path, {generated.combined_hlsl, "\n"}); !done) {
    return tool_error(
        ToolError::io(fmt::format("write combined HLSL '{}': {}", written.combined_hlsl_path, done.error())));
  }

  for (const auto& pass : generated.passes) {
    const std::string prefix = stem + "." + pass_file_name_part(pass.render_pass);
    std::string vs_path = jtf::path_join(dir, prefix + ".vs.hlsl");
    std::string ps_path = jtf::path_join(dir, prefix + ".ps.hlsl");
    if (auto done = jtf::write_whole_file(vs_path, {pass.vs_hlsl, "\n"}); !done) {
      return tool_error(ToolError::io(fmt::format("write VS HLSL '{}': {}", vs_path, done.error())));
    }
    if (auto done = jtf::write_whole_file(ps_path, {pass.ps_hlsl, "\n"}); !done) {
      return tool_error(ToolError::io(fmt::format("write PS HLSL '{}': {}", ps_path, done.error())));
    }
    // Keyed by the unlowered render pass text, so the map iterates in ascending byte order of that
    // text.
    written.pass_paths.insert_or_assign(pass.render_pass, std::make_pair(std::move(vs_path), std::move(ps_path)));
  }
  return written;
}

namespace {

// Takes the generation result by value so that its texts can be moved into the result rather than
// copied.
ToolResult<ExportHlslResult> export_generated_hlsl(const LoadedTemplate& loaded, ToolResult<GeneratedHlsl> generated,
                                                   bool emit_files, const std::optional<std::string>& output_dir) {
  if (!generated) return tool_error(std::move(generated).error());

  std::optional<WrittenHlslFiles> written;
  if (emit_files) {
    // Inline content has no source path, so the template name takes its place for the stem and the
    // default folder.
    const std::string& source = loaded.source_path ? *loaded.source_path : loaded.template_name;
    auto files = write_hlsl_files(source, output_dir, *generated);
    if (!files) return tool_error(std::move(files).error());
    written = std::move(*files);
  }

  ExportHlslResult result;
  result.template_path = loaded.display_path;
  result.emit_files_requested = emit_files;
  // Reports the folder actually used when files were written, which may be the default one;
  // otherwise it echoes the caller's value, which may be nullopt.
  result.output_dir = written ? std::optional<std::string>(written->output_dir) : output_dir;
  result.reason = std::string(kReason);
  result.hlsl_export_route = hlsl_export_route();
  result.combined_hlsl = std::move(generated->combined_hlsl);
  if (written) result.combined_hlsl_path = written->combined_hlsl_path;

  result.passes.reserve(generated->passes.size());
  for (auto& pass : generated->passes) {
    // The two paths start as nullopt and are filled in only when files were written.
    ExportedHlslPass exported{std::move(pass.render_pass), std::move(pass.vs_entry), std::move(pass.ps_entry),
                              std::move(pass.vs_hlsl),     std::move(pass.ps_hlsl),  std::nullopt,
                              std::nullopt};
    if (written) {
      // render_pass has been moved into exported, so the lookup must use exported.render_pass.
      // Every pass was inserted under that same text, so at() finds it; passes that share a text
      // all receive the paths written last.
      const auto& [vs_path, ps_path] = written->pass_paths.at(exported.render_pass);
      exported.vs_hlsl_path = vs_path;
      exported.ps_hlsl_path = ps_path;
    }
    result.passes.push_back(std::move(exported));
  }

  // Lists the combined file first, then a VS and a PS entry for each map entry. These follow the
  // byte order of the render pass text rather than the order of passes, and a repeated text
  // appears only once.
  if (written) {
    result.files.push_back({"combined", std::nullopt, written->combined_hlsl_path});
    for (const auto& [render_pass, paths] : written->pass_paths) {
      result.files.push_back({"vs", render_pass, paths.first});
      result.files.push_back({"ps", render_pass, paths.second});
    }
  }
  // Warnings come from generation; errors is never filled here and stays empty.
  result.warnings = std::move(generated->warnings);
  return result;
}

}  // namespace

// The payload points into the loaded document, so generation must finish before the document is
// retired below.
ToolResult<ExportHlslResult> export_template_hlsl(const ExportHlslArgs& args) {
  auto loaded = load_template_with_ast(args.template_path, args.template_content, args.template_label);
  if (!loaded) return tool_error(std::move(loaded).error());
  // Called at once, so both its early error return and its result are produced before
  // retire_document runs.
  auto exported = [&]() -> ToolResult<ExportHlslResult> {
    auto payload = take_material_ast(*loaded);
    if (!payload) return tool_error(std::move(payload).error());
    return export_generated_hlsl(loaded->loaded, generate_payload_hlsl(loaded->loaded, std::move(*payload)),
                                 args.emit_files, args.output_dir);
  }();
  // Done with the document, and with the AST read alongside it into the same
  // storage (the result holds texts of its own); a large one is slow to free.
  jtf::retire_document(std::move(loaded->loaded.root));
  return exported;
}

ToolResult<ExportHlslResult> export_loaded_template_hlsl(const LoadedTemplate& loaded, bool emit_files,
                                                         const std::optional<std::string>& output_dir) {
  // The caller keeps ownership of the template; nothing is retired here.
  return export_generated_hlsl(loaded, generate_template_hlsl(loaded), emit_files, output_dir);
}

jtf::Result<jtf::Json, std::string> serialize_export_hlsl_result(ExportHlslResult&& result) {
  return jtf::to_json_value(std::move(result));
}

}  // namespace kesto

// Every field is required, so a missing path is written as null rather than omitted.
const std::vector<jtf::FieldDesc<kesto::ExportedHlslPass>>& jtf::RecordDecl<kesto::ExportedHlslPass>::fields() {
  using R = kesto::ExportedHlslPass;
  // The paths are written as null when no files were written.
  static const std::vector<FieldDesc<R>> f = {
      required_field("render_pass", &R::render_pass),
      required_field("vs_entry", &R::vs_entry),
      required_field("ps_entry", &R::ps_entry),
      required_field("vs_hlsl", &R::vs_hlsl),
      required_field("ps_hlsl", &R::ps_hlsl),
      required_field("vs_hlsl_path", &R::vs_hlsl_path),
      required_field("ps_hlsl_path", &R::ps_hlsl_path),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::ExportedHlslFile>>& jtf::RecordDecl<kesto::ExportedHlslFile>::fields() {
  using R = kesto::ExportedHlslFile;
  // `render_pass` is null for the combined file.
  static const std::vector<FieldDesc<R>> f = {
      required_field("kind", &R::kind),
      required_field("render_pass", &R::render_pass),
      required_field("path", &R::path),
  };
  return f;
}

// Listed in struct order, which sets the member order of the serialized result.
const std::vector<jtf::FieldDesc<kesto::ExportHlslResult>>& jtf::RecordDecl<kesto::ExportHlslResult>::fields() {
  using R = kesto::ExportHlslResult;
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("ok", &R::ok),
      required_field("template_path", &R::template_path),
      required_field("emit_files_requested", &R::emit_files_requested),
      required_field("output_dir", &R::output_dir),
      required_field("can_export_in_vesk", &R::can_export_in_vesk),
      required_field("reason", &R::reason),
      required_field("hlsl_export_route", &R::hlsl_export_route),
      required_field("combined_hlsl", &R::combined_hlsl),
      required_field("combined_hlsl_path", &R::combined_hlsl_path),
      required_field("passes", &R::passes),
      required_field("files", &R::files),
      required_field("warnings", &R::warnings),
      required_field("errors", &R::errors),
  };
  return f;
}
