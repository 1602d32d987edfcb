#pragma once
// The optimiser's removals: the positions marked in the template as loaded, the
// JSON patch that publishes them, and their application to the template.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/record_decl.h"

namespace kesto {

struct PatchOperation {
  std::string op = "remove";
  std::string path;
};

struct JsonPatch {
  std::string format = "json_patch";
  std::vector<PatchOperation> operations;
};

// Positions to remove, all counted in the template as loaded.
struct TemplateRemovals {
  std::set<std::size_t> connections;
  std::set<std::size_t> dead_parameters;
  std::set<std::size_t> emptied_groups;
  // Marked `Parameters` elements of the groups that survive, by group index.
  std::map<std::size_t, std::set<std::size_t>> group_elements;

  bool empty() const {
    return connections.empty() && dead_parameters.empty() && emptied_groups.empty() && group_elements.empty();
  }
};

// Remove operations for the removals, in an order that also holds when they are
// applied one after the other: connections, dead parameters, the elements of
// surviving groups, then the emptied groups, each run from the largest index down.
JsonPatch patch_for_removals(const TemplateRemovals& removals);

// Removes the indices (largest first) from `target` when it is an array.
ToolResult<void> remove_array_indices(jtf::Json* target, const std::set<std::size_t>& indices);
// Makes the removals on a template root that is a JSON object.
ToolResult<void> apply_template_removals(jtf::Json& root, const TemplateRemovals& removals);

// Pretty JSON, keys in byte order, one final line feed; replaces the whole file.
ToolResult<void> write_optimized_template(const std::string& path, const jtf::Json& root);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, PatchOperation);
JTF_DECLARE_RECORD(kesto, JsonPatch);
