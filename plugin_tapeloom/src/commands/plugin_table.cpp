#include "commands/plugin_table.h"

#include <cstdint>
#include <exception>

#include "abi/abi_json.h"
#include "commands/command_table.h"
#include "commands/host_services.h"
#include "commands/recents.h"

namespace tapeloom {

namespace {

constexpr std::uint8_t kLoadedLogLevel = 2;
constexpr std::string_view kLoadedLogLine = "Tapeloom plugin loaded";
constexpr std::string_view kWorkflowStepName = "execute_workflow_step";

// Operations that cannot fail are noexcept: should memory run out while they
// build a text, the process ends instead of unwinding into the host.

QvMetadata metadata(void*) noexcept {
  QvMetadata record{};
  record.id = qvabi::make_owned_text(kPluginId);
  record.name = qvabi::make_owned_text(kPluginName);
  record.version = qvabi::make_owned_text(kPluginVersion);
  record.description = qvabi::make_owned_text(kPluginDescription);
  record.author = qvabi::make_owned_text(kPluginAuthor);
  record.value = 1;
  return record;
}

PluginOutcome<void> load(QvRef host_context, QvRef registry_ref) {
  const HostContext host(host_context);
  const Database database = host.database();
  if (auto created = database.create_table(kRecentsName, kRecentsColumns); !created) return created;
  const CommandRegistry registry(registry_ref);
  for (const CommandEntry& command : command_entries()) {
    // Commands registered before a failure stay with the host.
    if (auto registered = registry.register_command(command.name, command_handler_box(command.table));
        !registered) {
      return registered;
    }
  }
  host.log(kLoadedLogLevel, kLoadedLogLine);
  return {};
}

QvStatus on_load(void*, QvRef host_context, QvRef registry) noexcept {
  try {
    auto loaded = load(host_context, registry);
    return loaded ? qvabi::status_ok() : qvabi::status_error(loaded.error());
  } catch (const std::exception& error) {
    return qvabi::status_error(PluginError{QV_ERROR_OTHER, error.what()});
  } catch (...) {
    return qvabi::status_error(PluginError{QV_ERROR_OTHER, "unexpected failure"});
  }
}

QvStatus on_unload(void*) noexcept { return qvabi::status_ok(); }

QvStatus notify(void*, QvJson value) noexcept {
  qvabi::free_json(value);
  return qvabi::status_ok();
}

QvResult execute_workflow_step(void*, std::uint64_t, std::uint64_t, QvJson value) noexcept {
  qvabi::free_json(value);
  return qvabi::result_error(PluginError{QV_ERROR_NOT_SUPPORTED, std::string(kWorkflowStepName)});
}

constexpr QvPluginTable kPluginTable{
    {nullptr, 0, 1}, metadata, on_load, on_unload, notify, execute_workflow_step,
};

}  // namespace

const QvPluginTable& plugin_table() { return kPluginTable; }

}  // namespace tapeloom
