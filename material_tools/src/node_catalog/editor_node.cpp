#include "node_catalog/editor_node.h"

#include <algorithm>
#include <tuple>

#include "json_text_files/json.h"

namespace kesto {

void sort_nodes(std::vector<EditorNode>& nodes) {
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values: the same as code-point order for UTF-8.
  std::stable_sort(nodes.begin(), nodes.end(), [](const EditorNode& a, const EditorNode& b) {
    return std::tie(a.display_group, a.display_name, a.expression_class) <
           std::tie(b.display_group, b.display_name, b.expression_class);
  });
}

void dedup_nodes_by_class(std::vector<EditorNode>& nodes) {
  const auto end = std::unique(nodes.begin(), nodes.end(), [](const EditorNode& retained, const EditorNode& next) {
    return retained.expression_class == next.expression_class;
  });
  nodes.erase(end, nodes.end());
}

jtf::Json serialize_editor_node(const EditorNode& node) {
  jtf::Json out = jtf::Json::object();
  out["expression_class"] = node.expression_class;
  out["display_group"] = node.display_group;
  out["display_name"] = node.display_name;
  out["default_node_name"] = node.default_node_name;
  return out;
}

}  // namespace kesto
