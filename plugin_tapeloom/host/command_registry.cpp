/*
 * Keeps the handler boxes a plug-in registers, as name and box pairs in registration order. Each
 * box is owned from add until clear or the destructor drops it. Lookups scan the list and compare
 * names exactly.
 */
#include "host/command_registry.h"

#include <cstdlib>

namespace tapeloom_host {

void drop_handler_box(QvRef box) noexcept {
  if (box.obj == nullptr || box.table == nullptr) return;
  const auto* head = static_cast<const QvTableHead*>(box.table);
  if (head->release != nullptr) head->release(box.obj);
  // Release runs before free. A box with both a release routine and a nonzero size gets both, and
  // a size of 0 skips the free.
  if (head->size != 0) std::free(box.obj);
}

jtf::Result<void, PluginError> CommandRegistry::add(std::string name, QvRef box) {
  // A duplicate name keeps the first box, and the new one is dropped here because the caller
  // handed ownership over.
  if (find(name) != nullptr) {
    drop_handler_box(box);
    return jtf::make_unexpected(PluginError{kRegistryErrorKind, "command already registered: " + name});
  }
  commands_.emplace_back(std::move(name), box);
  return {};
}

const QvRef* CommandRegistry::find(std::string_view name) const {
  for (const auto& [registered, box] : commands_) {
    if (registered == name) return &box;
  }
  return nullptr;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> names;
  names.reserve(commands_.size());
  for (const auto& command : commands_) names.push_back(command.first);
  return names;
}

void CommandRegistry::clear() noexcept {
  for (const auto& command : commands_) drop_handler_box(command.second);
  commands_.clear();
}

}  // namespace tapeloom_host
