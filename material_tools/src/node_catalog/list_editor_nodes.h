#pragma once
// The material_list_editor_nodes handler: walk the editor's source tree, scan
// every source file for the two registration forms, list the node kinds.

#include <string>
#include <vector>

#include "common/tool_error.h"
#include "common/tool_message.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "node_catalog/editor_node.h"
#include "tool_args/tool_args.h"

namespace kesto {

// How the editor names its nodes; the same seven texts on every call.
struct NodeNamingRules {
  std::string ui_group_source =
      "ExpressionFactory::RegisterExpression(className, groupName, ...) groupName prefix before '/'";
  std::string ui_name_source = "ExpressionFactory::RegisterExpression groupName suffix after '/'";
  std::string default_node_name_rule =
      "GraphExpressionNode::NodeName = expression class name with trailing 'Expression' removed";
  std::string node_id_rule = "GraphExpressionNode::NodeID = NodeName + MaterialTemplateManager::NodeIDCount()";
  std::string param_uid_rule =
      "If Expression->UIDRequest() is true, node gets property uid = `${NodeName}_${guid8}`";
  std::string default_var_name_rule =
      "GraphExpressionNode adds property \u540D\u79F0/VarName = NodeName by default";
  std::string main_node_rule =
      "GraphNodeDescription::PassNodeDesc() creates the pass root with group Main/Root_CustomLight and node name Main";
};

struct ListEditorNodesResult {
  std::string schema = "qv.material.editor_nodes.result/v1alpha1";
  bool ok = true;
  std::string editor_source_dir;
  NodeNamingRules naming_rules;
  std::vector<EditorNode> nodes;
  std::vector<ToolMessage> warnings;
};

ToolResult<ListEditorNodesResult> list_editor_nodes(const ListEditorNodesArgs& args);

// Moves the result's texts into the JSON value.
jtf::Result<jtf::Json, std::string> serialize_list_editor_nodes_result(ListEditorNodesResult&& result);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, NodeNamingRules);
JTF_DECLARE_RECORD(kesto, ListEditorNodesResult);
