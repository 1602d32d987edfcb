#pragma once
// The material_export_hlsl handler: template -> AST payload -> context ->
// generated HLSL, optionally written to ".hlsl" files.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "hlsl_exporter/hlsl_generator.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "json_text_files/record_decl.h"
#include "template/template_loader.h"
#include "template/hlsl_export_route.h"
#include "tool_args/tool_args.h"

namespace kesto {

struct ExportedHlslPass {
  std::string render_pass;
  std::string vs_entry;
  std::string ps_entry;
  std::string vs_hlsl;
  std::string ps_hlsl;
  std::optional<std::string> vs_hlsl_path;
  std::optional<std::string> ps_hlsl_path;
};

struct ExportedHlslFile {
  std::string kind;  // "combined", "vs" or "ps"
  std::optional<std::string> render_pass;
  std::string path;
};

struct ExportHlslResult {
  std::string schema = "qv.material.export_hlsl.result/v1alpha1";
  bool ok = true;
  std::string template_path;
  bool emit_files_requested = false;
  std::optional<std::string> output_dir;
  bool can_export_in_vesk = true;
  std::string reason;
  HlslExportRoute hlsl_export_route;
  std::string combined_hlsl;
  std::optional<std::string> combined_hlsl_path;
  std::vector<ExportedHlslPass> passes;
  std::vector<ExportedHlslFile> files;
  std::vector<ToolMessage> warnings;
  std::vector<ToolMessage> errors;
};

struct WrittenHlslFiles {
  std::string output_dir;
  std::string combined_hlsl_path;
  // Render pass text -> (VS path, PS path); a later pass with the same text replaces the entry.
  std::map<std::string, std::pair<std::string, std::string>> pass_paths;
};

ToolResult<ExportHlslResult> export_template_hlsl(const ExportHlslArgs& args);
// The same for a template already loaded, so that a caller holding it does not
// read and parse it again.
ToolResult<ExportHlslResult> export_loaded_template_hlsl(const LoadedTemplate& loaded, bool emit_files,
                                                         const std::optional<std::string>& output_dir);

// `source_path` names the template (its path, or its name for inline content);
// the files go to `output_dir` when given, else next to the template.
ToolResult<WrittenHlslFiles> write_hlsl_files(const std::string& source_path,
                                              const std::optional<std::string>& output_dir,
                                              const GeneratedHlsl& generated);

// The stem of the HLSL file names: the file stem of the template's path, else "material".
std::string hlsl_file_stem(std::string_view source_path);
// The folder used when no output directory is given.
std::string default_hlsl_output_dir(std::string_view source_path);
// The render pass text as it appears in file names.
std::string pass_file_name_part(std::string_view render_pass);

jtf::Result<jtf::Json, std::string> serialize_export_hlsl_result(ExportHlslResult&& result);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, ExportedHlslPass);
JTF_DECLARE_RECORD(kesto, ExportedHlslFile);
JTF_DECLARE_RECORD(kesto, ExportHlslResult);
