#pragma once
// One registered expression node kind, and the order in which the catalog
// lists them.

#include <string>
#include <vector>

#include "json_text_files/json_fwd.h"
#include "json_text_files/record_decl.h"

namespace kesto {

struct EditorNode {
  std::string expression_class;
  std::string display_group;
  std::string display_name;
  std::string default_node_name;
};

// Stable sort by display_group, display_name, expression_class, each compared
// byte by byte.
void sort_nodes(std::vector<EditorNode>& nodes);

// Keeps only the first of each run of neighbours with the same expression_class.
void dedup_nodes_by_class(std::vector<EditorNode>& nodes);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, EditorNode);
