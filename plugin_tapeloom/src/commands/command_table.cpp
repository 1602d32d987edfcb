/*
 * Exposes the plug-in's four commands to the host as handler tables. Each call_ entry point gives
 * its argument record to run_at_boundary, which converts it to Json while freeing it, runs the
 * command with a HostContext and converts the outcome into a malloc'd result. Any exception
 * becomes an error result instead of crossing into the host. command_entries publishes the array
 * of names and tables, and command_handler_box wraps one table in a QvRef.
 */
#include "commands/command_table.h"

#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "abi/abi_json.h"
#include "commands/commands.h"
#include "json_text_files/json.h"

namespace tapeloom {

namespace {

using jtf::Json;

// An error result that cannot itself fail: should its message find no
// memory, the out-of-memory error stands in.
QvResult failure_result(std::string_view message) noexcept {
  // Building the string or the error can throw std::bad_alloc; the fallback cannot throw.
  try {
    return qvabi::result_error(PluginError{QV_ERROR_OTHER, std::string(message)});
  } catch (...) {
    return qvabi::result_out_of_memory();
  }
}

// Turns a command's outcome into a PluginResult; nothing thrown may cross
// into the host, so anything escaping the command becomes a kind 9 error,
// memory running out included (see qvabi::OutOfMemoryScope).
template <class Run>
QvResult run_at_boundary(QvJson& args, QvRef host_context, Run run) noexcept {
  // Declared before the try, so its reserve covers the argument conversion too and is still in
  // place while the catch handlers build their error.
  const qvabi::OutOfMemoryScope out_of_memory;
  try {
    // take_json frees args on every path and leaves null, so the free_json calls in the handlers
    // meet null.
    Json arguments = qvabi::take_json(args);
    auto outcome = run(std::move(arguments), HostContext(host_context));
    if (!outcome) return qvabi::result_error(outcome.error());
    // json_to_abi leaves nothing allocated when it throws, so a bad_alloc here ends in the handler
    // below with no leak.
    return qvabi::result_value(qvabi::json_to_abi(*outcome));
  } catch (const std::bad_alloc&) {
    qvabi::free_json(args);
    return qvabi::result_out_of_memory();
  } catch (const std::exception& error) {
    qvabi::free_json(args);
    return failure_result(error.what());
  } catch (...) {
    qvabi::free_json(args);
    return failure_result("unexpected failure");
  }
}

// The first parameter is ignored; args arrives by value and this call owns it.
QvResult call_list_recents(void*, QvJson args, QvRef host_context) noexcept {
  return run_at_boundary(args, host_context, [](Json a, const HostContext& h) { return list_recents(a, h); });
}
QvResult call_load_story(void*, QvJson args, QvRef host_context) noexcept {
  return run_at_boundary(args, host_context, [](Json a, const HostContext& h) { return load_story(a, h); });
}
QvResult call_save_story(void*, QvJson args, QvRef host_context) noexcept {
  return run_at_boundary(args, host_context,
                         [](Json a, const HostContext& h) { return save_story(std::move(a), h); });
}
QvResult call_remove_recent(void*, QvJson args, QvRef host_context) noexcept {
  return run_at_boundary(args, host_context, [](Json a, const HostContext& h) { return remove_recent(a, h); });
}

// Every slot in the table's second field gets the same entry point.
constexpr QvCommandHandlerTable handler_table(QvCallCommandFn call) {
  return QvCommandHandlerTable{{nullptr, 0, 1}, {call, call, call}};
}

constexpr QvCommandHandlerTable kListRecents = handler_table(call_list_recents);
constexpr QvCommandHandlerTable kLoadStory = handler_table(call_load_story);
constexpr QvCommandHandlerTable kSaveStory = handler_table(call_save_story);
constexpr QvCommandHandlerTable kRemoveRecent = handler_table(call_remove_recent);

// The names under which the host finds each handler table.
constexpr std::array kCommands{
    CommandEntry{"tapeloom_list_recents", &kListRecents},
    CommandEntry{"tapeloom_load_story", &kLoadStory},
    CommandEntry{"tapeloom_save_story", &kSaveStory},
    CommandEntry{"tapeloom_remove_recent", &kRemoveRecent},
};

}  // namespace

// A view of a static array, valid for the life of the program.
std::span<const CommandEntry> command_entries() { return kCommands; }

QvRef command_handler_box(const QvCommandHandlerTable* table) {
  // The table's address travels unchanged, next to a constant first field.
  return QvRef{reinterpret_cast<void*>(std::uintptr_t{1}), table};
}

}  // namespace tapeloom
