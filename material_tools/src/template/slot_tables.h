#pragma once
// What the material editor knows about a template's Main node: how it is
// recognised, which input slots each render-pass family expects of it per
// shading model, and the editor labels under which connections name slots.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "json_text_files/json_fwd.h"

namespace kesto {

// The first node that is named "Main", or whose `description` has `ExpressionType`
// "MaterialExpression" or `Group` "Main/Root_CustomLight"; list order alone decides.
const jtf::Json* find_main_node_ref(std::span<const jtf::Json> nodes);
// The same node, copied.
std::optional<jtf::Json> find_main_node(std::span<const jtf::Json> nodes);

// Slot names a Main node of this family ("Forward", "Bloom", "Mask") and shading
// model is expected to have; empty for a pair the editor does not list.
std::set<std::string> expected_main_slots(std::string_view family, std::string_view shading_model);

// The slot name behind an editor label; any other text comes back unchanged.
std::string canonical_slot_name(std::string_view slot_text);

// Canonical slot names targeted by the connections whose `inputnodeid` is `node_id`
// (a connection without a string `inputnodeid` enters the node with id "").
std::set<std::string> connection_input_slots_for_node(std::span<const jtf::Json> connections,
                                                      std::string_view node_id);

}  // namespace kesto
