/*
 * Orders catalog node records, drops repeated classes, and declares the record's four required
 * JSON fields. dedup_nodes_by_class only compares neighbours, so it follows sort_nodes, which
 * brings records of one class together when their group and name agree too.
 */
#include "node_catalog/editor_node.h"

#include <algorithm>
#include <tuple>

#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace kesto {

void sort_nodes(std::vector<EditorNode>& nodes) {
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values: the same as code-point order for UTF-8.
  std::stable_sort(nodes.begin(), nodes.end(), [](const EditorNode& a, const EditorNode& b) {
    // Records equal on all three keys keep their input order, so the dedup keeps the one scanned
    // first.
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

}  // namespace kesto

const std::vector<jtf::FieldDesc<kesto::EditorNode>>& jtf::RecordDecl<kesto::EditorNode>::fields() {
  using R = kesto::EditorNode;
  static const std::vector<FieldDesc<R>> f = {
      required_field("expression_class", &R::expression_class),
      required_field("display_group", &R::display_group),
      required_field("display_name", &R::display_name),
      required_field("default_node_name", &R::default_node_name),
  };
  return f;
}
