#pragma once
// The four CommandHandler tables handed to the host, one per command.

#include <span>
#include <string_view>

#include "quorvanel_abi.h"

namespace tapeloom {

struct CommandEntry {
  std::string_view name;
  const QvCommandHandlerTable* table;
};

// In the order on_load registers them.
std::span<const CommandEntry> command_entries();

// The boxed handler for one table: the stateless placeholder object 1.
QvRef command_handler_box(const QvCommandHandlerTable* table);

}  // namespace tapeloom
