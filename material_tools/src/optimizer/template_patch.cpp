/*
 * Turns the optimiser's TemplateRemovals into a published JSON patch and also makes the same
 * removals directly on a parsed template before it is written out. Both paths walk each index set
 * from the largest index down, so a removal never shifts a position that is still to be removed.
 * Both also handle the elements of surviving groups before removing whole groups. A missing or
 * non-array member is skipped, while an element index past the end of an existing array is an
 * error.
 */
#include "optimizer/template_patch.h"

#include <fmt/core.h>

#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace kesto {
namespace {

// Returns a pointer into value's own object storage, or null when value is not an object or lacks
// the key.
jtf::Json* mutable_member(jtf::Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto& members = value.get_ref<jtf::Json::object_t&>();
  const auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}

// Reverse walk over the ordered set: indices {1,4,7} with prefix "/connections" give
// "/connections/7", "/connections/4", "/connections/1".
void add_removals(std::vector<PatchOperation>& operations, const std::set<std::size_t>& indices,
                  std::string_view prefix) {
  for (auto index = indices.rbegin(); index != indices.rend(); ++index) {
    operations.push_back(PatchOperation{"remove", fmt::format("{}/{}", prefix, *index)});
  }
}

}  // namespace

JsonPatch patch_for_removals(const TemplateRemovals& removals) {
  JsonPatch patch;
  add_removals(patch.operations, removals.connections, "/connections");
  add_removals(patch.operations, removals.dead_parameters, "/TemplateParameters");
  // The elements of a group go before any group is removed: once "/GroupInfos/0"
  // is gone, "/GroupInfos/3/..." would name the next group along.
  for (const auto& [group, elements] : removals.group_elements) {
    // Elements of a group that is removed whole are not listed; the group's own removal covers
    // them.
    if (removals.emptied_groups.contains(group)) continue;
    add_removals(patch.operations, elements, fmt::format("/GroupInfos/{}/Parameters", group));
  }
  // Groups go last, largest first: emptied groups {0,3} give "/GroupInfos/3" and then
  // "/GroupInfos/0".
  add_removals(patch.operations, removals.emptied_groups, "/GroupInfos");
  return patch;
}

ToolResult<void> remove_array_indices(jtf::Json* target, const std::set<std::size_t>& indices) {
  // A null or non-array target is not an error; it succeeds with nothing changed.
  if (target == nullptr || !target->is_array()) return {};
  auto& elements = target->get_ref<jtf::Json::array_t&>();
  for (auto index = indices.rbegin(); index != indices.rend(); ++index) {
    // Because indices fall strictly and each erase shortens the array by one, only the first
    // (largest) index can be out of range. For example, {1,4} on a length-4 array fails on 4
    // before anything is erased.
    if (*index >= elements.size()) {
      return tool_error(ToolError::invalid_input(fmt::format(
          "optimizer attempted to remove index {} from array of length {}", *index, elements.size())));
    }
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(*index));
  }
  return {};
}

ToolResult<void> apply_template_removals(jtf::Json& root, const TemplateRemovals& removals) {
  // Connections and parameters are separate members, so their order does not shift positions. A
  // failure in a later step leaves the earlier members already changed.
  if (auto done = remove_array_indices(mutable_member(root, "connections"), removals.connections); !done) {
    return done;
  }
  if (auto done = remove_array_indices(mutable_member(root, "TemplateParameters"), removals.dead_parameters);
      !done) {
    return done;
  }
  jtf::Json* group_infos = mutable_member(root, "GroupInfos");
  // Without a GroupInfos array, group removals are skipped and the call still succeeds.
  if (group_infos == nullptr || !group_infos->is_array()) return {};
  auto& groups = group_infos->get_ref<jtf::Json::array_t&>();
  // Emptied groups are erased only in the next loop, so these group indices still match the loaded
  // template. Out-of-range or non-object groups are skipped silently, unlike out-of-range
  // elements.
  for (auto entry = removals.group_elements.rbegin(); entry != removals.group_elements.rend(); ++entry) {
    const auto& [group, elements] = *entry;
    if (removals.emptied_groups.contains(group) || group >= groups.size() || !groups[group].is_object()) continue;
    if (auto done = remove_array_indices(mutable_member(groups[group], "Parameters"), elements); !done) return done;
  }
  for (auto group = removals.emptied_groups.rbegin(); group != removals.emptied_groups.rend(); ++group) {
    // Emptied groups are erased from the largest down, and indices past the end are ignored.
    if (*group < groups.size()) groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(*group));
  }
  return {};
}

ToolResult<void> write_optimized_template(const std::string& path, const jtf::Json& root) {
  // The writer has no failing case for a parsed document (its texts are valid
  // UTF-8 and its numbers finite), so only the file system can refuse.
  const std::string text = jtf::write_pretty(root);
  // The text and a final line feed are written as the whole file, and a write failure becomes an
  // io error that names the path.
  if (auto done = jtf::write_whole_file(path, {text, "\n"}); !done) {
    return tool_error(ToolError::io(fmt::format("write optimized template '{}': {}", path, done.error())));
  }
  return {};
}

}  // namespace kesto

// The keys are op then path, both required.
const std::vector<jtf::FieldDesc<kesto::PatchOperation>>& jtf::RecordDecl<kesto::PatchOperation>::fields() {
  using R = kesto::PatchOperation;
  static const std::vector<FieldDesc<R>> f = {
      required_field("op", &R::op),
      required_field("path", &R::path),
  };
  return f;
}

// The keys are format then operations, both required.
const std::vector<jtf::FieldDesc<kesto::JsonPatch>>& jtf::RecordDecl<kesto::JsonPatch>::fields() {
  using R = kesto::JsonPatch;
  static const std::vector<FieldDesc<R>> f = {
      required_field("format", &R::format),
      required_field("operations", &R::operations),
  };
  return f;
}
