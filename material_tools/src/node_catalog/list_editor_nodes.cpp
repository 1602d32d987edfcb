/*
 * Lists the expression node kinds that an editor source tree registers. The handler checks the
 * folder, collects source paths by a walk, and compiles the two patterns once. It then reads each
 * file, skips it when a byte test rules both forms out, and decodes and scans it with both
 * patterns into one node list. The first read, compile or scan failure returns an error and drops
 * what was found. The list is then sorted and deduplicated by class; the file also declares the
 * JSON fields of the naming rules and of the result.
 */
#include "node_catalog/list_editor_nodes.h"

#include <utility>

#include <fmt/core.h>

#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"
#include "node_catalog/node_patterns.h"
#include "node_catalog/source_text.h"
#include "node_catalog/source_walk.h"

namespace kesto {

namespace {

// Both forms open with a fixed name, so a file that holds neither cannot match
// and is neither decoded nor scanned. The names are ASCII and an ill-formed
// UTF-8 run never swallows an ASCII byte, so the raw bytes tell; UTF-16 text
// is only known after decoding.
bool may_hold_registrations(std::string_view bytes) {
  // With a UTF-16 mark the ASCII names take two bytes per character, so the raw search could miss
  // them; such files are always decoded and scanned.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
  return bytes.find("RegisterExpression(") != std::string_view::npos ||
         bytes.find("DECLARE_EXPRESSION(") != std::string_view::npos;
}

}  // namespace

ToolResult<ListEditorNodesResult> list_editor_nodes(const ListEditorNodesArgs& args) {
  const std::string& root = args.editor_source_dir;
  // Checked first so that a missing folder reports not_found rather than the walk's io error.
  if (!jtf::metadata_readable(root)) {
    return tool_error(ToolError::not_found(fmt::format("editor source directory not found: {}", root)));
  }

  std::vector<std::string> paths;
  if (auto walked = collect_editor_source_files(root, paths); !walked) return tool_error(std::move(walked).error());

  // Compiled once per call, after the walk, and reused for every file.
  auto register_pattern = SourcePattern::compile(register_expression_pattern);
  if (!register_pattern) {
    return tool_error(ToolError::invalid_input(fmt::format("invalid register-expression regex: {}", register_pattern.error())));
  }
  auto declare_pattern = SourcePattern::compile(declare_expression_pattern);
  if (!declare_pattern) {
    return tool_error(ToolError::invalid_input(fmt::format("invalid declare-expression regex: {}", declare_pattern.error())));
  }

  ListEditorNodesResult result;
  result.editor_source_dir = root;
  for (const auto& path : paths) {
    // Found by the walk, not named by the user: only a regular file is read.
    auto bytes = jtf::read_found_file_bytes(path);
    if (!bytes) return tool_error(ToolError::io(fmt::format("read source '{}': {}", path, bytes.error())));
    if (!may_hold_registrations(*bytes)) continue;
    const std::string text = decode_source_text(std::move(bytes).value());
    // Registrations are scanned before declarations, so within a file they come first in the list
    // that the stable sort starts from.
    for (const auto& [pattern, form] : {std::pair{&*register_pattern, NodeForm::Registration},
                                        std::pair{&*declare_pattern, NodeForm::Declaration}}) {
      if (auto scanned = scan_source_for_nodes(result.nodes, text, *pattern, form); !scanned) {
        return tool_error(ToolError::invalid_input(fmt::format("scan source '{}': {}", path, scanned.error())));
      }
    }
  }
  // The sort must come first, because the dedup only compares neighbours.
  sort_nodes(result.nodes);
  dedup_nodes_by_class(result.nodes);
  return result;
}

jtf::Result<jtf::Json, std::string> serialize_list_editor_nodes_result(ListEditorNodesResult&& result) {
  return jtf::to_json_value(std::move(result));
}

}  // namespace kesto

const std::vector<jtf::FieldDesc<kesto::NodeNamingRules>>& jtf::RecordDecl<kesto::NodeNamingRules>::fields() {
  using R = kesto::NodeNamingRules;
  static const std::vector<FieldDesc<R>> f = {
      required_field("ui_group_source", &R::ui_group_source),
      required_field("ui_name_source", &R::ui_name_source),
      required_field("default_node_name_rule", &R::default_node_name_rule),
      required_field("node_id_rule", &R::node_id_rule),
      required_field("param_uid_rule", &R::param_uid_rule),
      required_field("default_var_name_rule", &R::default_var_name_rule),
      required_field("main_node_rule", &R::main_node_rule),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::ListEditorNodesResult>>&
jtf::RecordDecl<kesto::ListEditorNodesResult>::fields() {
  using R = kesto::ListEditorNodesResult;
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("ok", &R::ok),
      required_field("editor_source_dir", &R::editor_source_dir),
      required_field("naming_rules", &R::naming_rules),
      required_field("nodes", &R::nodes),
      required_field("warnings", &R::warnings),
  };
  return f;
}
