#include "commands/plugin_table.h"

#include <cstdint>
#include <exception>
#include <new>

#include "abi/abi_json.h"
#include "commands/command_table.h"
#include "commands/host_services.h"
#include "commands/recents.h"

namespace tapeloom {

namespace {

constexpr std::uint8_t kLoadedLogLevel = 2;
constexpr std::string_view kLoadedLogLine = "Tapeloom plugin loaded";
constexpr std::string_view kWorkflowStepName = "execute_workflow_step";

// Nothing thrown may unwind into the host. metadata has no way to report a
// failure: should memory run out for its few short texts, the process ends.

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

// A failure status that cannot itself fail: should its message find no
// memory, the out-of-memory error stands in.
QvStatus failure_status(const PluginError& error) noexcept {
  try {
    return qvabi::status_error(error);
  } catch (...) {
    return qvabi::status_out_of_memory();
  }
}

QvStatus on_load(void*, QvRef host_context, QvRef registry) noexcept {
  const qvabi::OutOfMemoryScope out_of_memory;
  try {
    auto loaded = load(host_context, registry);
    return loaded ? qvabi::status_ok() : failure_status(loaded.error());
  } catch (const std::bad_alloc&) {
    return qvabi::status_out_of_memory();
  } catch (const std::exception& error) {
    return failure_status(PluginError{QV_ERROR_OTHER, error.what()});
  } catch (...) {
    return failure_status(PluginError{QV_ERROR_OTHER, "unexpected failure"});
  }
}

QvStatus on_unload(void*) noexcept { return qvabi::status_ok(); }

QvStatus notify(void*, QvJson value) noexcept {
  qvabi::free_json(value);
  return qvabi::status_ok();
}

QvResult execute_workflow_step(void*, std::uint64_t, std::uint64_t, QvJson value) noexcept {
  qvabi::free_json(value);
  try {
    return qvabi::result_error(PluginError{QV_ERROR_NOT_SUPPORTED, std::string(kWorkflowStepName)});
  } catch (...) {
    return qvabi::result_out_of_memory();
  }
}

constexpr QvPluginTable kPluginTable{
    {nullptr, 0, 1}, metadata, on_load, on_unload, notify, execute_workflow_step,
};

}  // namespace

const QvPluginTable& plugin_table() { return kPluginTable; }

}  // namespace tapeloom
