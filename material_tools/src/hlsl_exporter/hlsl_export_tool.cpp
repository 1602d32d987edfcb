#include "hlsl_exporter/hlsl_export_tool.h"

#include <fmt/core.h>

#include "common/json_fields.h"
#include "template/template_loader.h"
#include "json_text_files/json.h"
#include "json_text_files/text.h"
#include "json_text_files/files.h"
#include "json_text_files/paths.h"

namespace kesto {

namespace {

constexpr std::string_view kReason =
    "Vesk-side AST exporter generated material-surface HLSL successfully. The output reconstructs parameter "
    "declarations, material-surface assignments, and custom function bodies without relying on the engine runtime.";
constexpr std::string_view kDefaultOutputFolder = "kesto-material-hlsl";

}  // namespace

std::string hlsl_file_stem(std::string_view source_path) {
  const auto stem = jtf::path_stem(source_path);
  if (!stem || !jtf::is_valid_utf8(*stem)) return "material";
  return std::string(*stem);
}

std::string default_hlsl_output_dir(std::string_view source_path) {
  const auto parent = jtf::path_parent(source_path);
  return jtf::path_join(parent ? *parent : std::string_view("."), kDefaultOutputFolder);
}

std::string pass_file_name_part(std::string_view render_pass) {
  // Separators would leave the output folder; NUL and control characters
  // would cut or garble the file name.
  return jtf::file_name_safe(jtf::ascii_lower(render_pass), "");
}

ToolResult<WrittenHlslFiles> write_hlsl_files(const std::string& source_path,
                                              const std::optional<std::string>& output_dir,
                                              const GeneratedHlsl& generated) {
  const std::string stem = hlsl_file_stem(source_path);
  WrittenHlslFiles written;
  written.output_dir = output_dir ? *output_dir : default_hlsl_output_dir(source_path);
  const std::string& dir = written.output_dir;

  if (!dir.empty()) {
    if (auto created = jtf::create_folders(dir); !created) {
      return tool_error(ToolError::io(fmt::format("create HLSL output dir '{}': {}", dir, created.error())));
    }
  }

  written.combined_hlsl_path = jtf::path_join(dir, stem + ".material.hlsl");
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
    written.pass_paths.insert_or_assign(pass.render_pass, std::make_pair(std::move(vs_path), std::move(ps_path)));
  }
  return written;
}

ToolResult<ExportHlslResult> export_template_hlsl(const ExportHlslArgs& args) {
  auto loaded = load_template_input(args.template_path, args.template_content, args.template_label);
  if (!loaded) return tool_error(std::move(loaded).error());
  auto exported = export_loaded_template_hlsl(*loaded, args.emit_files, args.output_dir);
  // Done with the document (the result holds texts of its own); a large one is slow to free.
  jtf::retire_document(std::move(loaded->root));
  return exported;
}

ToolResult<ExportHlslResult> export_loaded_template_hlsl(const LoadedTemplate& loaded, bool emit_files,
                                                         const std::optional<std::string>& output_dir) {
  auto generated = generate_template_hlsl(loaded);
  if (!generated) return tool_error(std::move(generated).error());

  std::optional<WrittenHlslFiles> written;
  if (emit_files) {
    const std::string& source = loaded.source_path ? *loaded.source_path : loaded.template_name;
    auto files = write_hlsl_files(source, output_dir, *generated);
    if (!files) return tool_error(std::move(files).error());
    written = std::move(*files);
  }

  ExportHlslResult result;
  result.template_path = loaded.display_path;
  result.emit_files_requested = emit_files;
  result.output_dir = written ? std::optional<std::string>(written->output_dir) : output_dir;
  result.reason = std::string(kReason);
  result.hlsl_export_route = hlsl_export_route();
  result.combined_hlsl = std::move(generated->combined_hlsl);
  if (written) result.combined_hlsl_path = written->combined_hlsl_path;

  result.passes.reserve(generated->passes.size());
  for (auto& pass : generated->passes) {
    ExportedHlslPass exported{std::move(pass.render_pass), std::move(pass.vs_entry), std::move(pass.ps_entry),
                              std::move(pass.vs_hlsl),     std::move(pass.ps_hlsl),  std::nullopt,
                              std::nullopt};
    if (written) {
      const auto& [vs_path, ps_path] = written->pass_paths.at(exported.render_pass);
      exported.vs_hlsl_path = vs_path;
      exported.ps_hlsl_path = ps_path;
    }
    result.passes.push_back(std::move(exported));
  }

  if (written) {
    result.files.push_back({"combined", std::nullopt, written->combined_hlsl_path});
    for (const auto& [render_pass, paths] : written->pass_paths) {
      result.files.push_back({"vs", render_pass, paths.first});
      result.files.push_back({"ps", render_pass, paths.second});
    }
  }
  result.warnings = std::move(generated->warnings);
  return result;
}

jtf::Json serialize_exported_hlsl_pass(const ExportedHlslPass& pass) {
  jtf::Json out = jtf::Json::object();
  out["render_pass"] = pass.render_pass;
  out["vs_entry"] = pass.vs_entry;
  out["ps_entry"] = pass.ps_entry;
  out["vs_hlsl"] = pass.vs_hlsl;
  out["ps_hlsl"] = pass.ps_hlsl;
  out["vs_hlsl_path"] = optional_text(pass.vs_hlsl_path);
  out["ps_hlsl_path"] = optional_text(pass.ps_hlsl_path);
  return out;
}

jtf::Json serialize_exported_hlsl_file(const ExportedHlslFile& file) {
  jtf::Json out = jtf::Json::object();
  out["kind"] = file.kind;
  out["render_pass"] = optional_text(file.render_pass);
  out["path"] = file.path;
  return out;
}

jtf::Result<jtf::Json, std::string> serialize_export_hlsl_result(const ExportHlslResult& result) {
  jtf::Json passes = jtf::Json::array();
  for (const auto& pass : result.passes) passes.push_back(serialize_exported_hlsl_pass(pass));
  jtf::Json files = jtf::Json::array();
  for (const auto& file : result.files) files.push_back(serialize_exported_hlsl_file(file));

  jtf::Json out = jtf::Json::object();
  out["schema"] = result.schema;
  out["ok"] = result.ok;
  out["template_path"] = result.template_path;
  out["emit_files_requested"] = result.emit_files_requested;
  out["output_dir"] = optional_text(result.output_dir);
  out["can_export_in_vesk"] = result.can_export_in_vesk;
  out["reason"] = result.reason;
  out["hlsl_export_route"] = serialize_hlsl_export_route(result.hlsl_export_route);
  out["combined_hlsl"] = result.combined_hlsl;
  out["combined_hlsl_path"] = optional_text(result.combined_hlsl_path);
  out["passes"] = std::move(passes);
  out["files"] = std::move(files);
  out["warnings"] = serialize_tool_messages(result.warnings);
  out["errors"] = serialize_tool_messages(result.errors);
  return out;
}

}  // namespace kesto
