/*
 * Checks that sort_nodes orders editor nodes by group, then display name, then class, comparing
 * raw bytes. It also checks that dedup_nodes_by_class drops only a node whose class repeats the
 * one just before it.
 */
#include "node_catalog/editor_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesto {
namespace {

EditorNode node(std::string expression_class, std::string group, std::string name) {
  // Every node gets the same default node name, so that field only tells nodes apart where a test
  // sets it.
  return {std::move(expression_class), std::move(group), std::move(name), "n/a"};
}

std::vector<std::string> classes(const std::vector<EditorNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.expression_class);
  return out;
}

TEST(NodeOrder, SortsByGroupNameAndClassAsBytes) {
  std::vector<EditorNode> nodes = {
      node("A", "alpha", "x"),      node("B", "Zeta", "x"),       node("C", "Math2", "x"),
      node("D", "Math", "x"),       node("E", "", "x"),           node("F", "Math", "Add"),
      node("H", "Math", "Add"),     node("G", "Math", "Add"),     node("I", "\xC3\xA9", "x"),
      node("J", "z", "x"),
  };
  sort_nodes(nodes);
  // Byte order puts the empty group first, upper case before lower case, Math before Math2 and the
  // UTF-8 é after z; F, G and H tie on group and name, so class decides.
  EXPECT_EQ(classes(nodes), (std::vector<std::string>{"E", "F", "G", "H", "D", "C", "B", "A", "J", "I"}));
}

TEST(NodeOrder, EqualKeysKeepTheirOrderAndOnlyNeighbouringRepeatsGo) {
  std::vector<EditorNode> nodes = {
      node("Same", "g", "n"),  // found first
      node("Other", "g", "m"),
      node("Twice", "h", "x"),
      node("Same", "g", "n"),
      node("Twice", "a", "x"),  // another group: stays apart from its twin
      node("Split", "g", "a"),
      node("Split", "g", "b"),  // a neighbour after the sort: dropped
  };
  nodes[0].default_node_name = "first";
  sort_nodes(nodes);
  dedup_nodes_by_class(nodes);
  // After the sort the order is Twice a, Split a, Split b, Other, Same, Same, Twice h. The second
  // Split and the later Same go, while the two Twice nodes stay apart.
  EXPECT_EQ(classes(nodes), (std::vector<std::string>{"Twice", "Split", "Other", "Same", "Twice"}));
  EXPECT_EQ(nodes[1].display_name, "a");
  // The Same marked first survives: equal keys keep their input order, and dedup keeps the first
  // of a run.
  EXPECT_EQ(nodes[3].default_node_name, "first");
}

}  // namespace
}  // namespace kesto
