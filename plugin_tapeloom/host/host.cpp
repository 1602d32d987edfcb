/*
 * Ties one SQLite database, one command registry and one plug-in library together behind a session
 * that the plug-in reaches through C tables. open builds the database first. load_plugin then
 * opens the library and calls on_load, and run_command dispatches through a registered handler
 * box. The destructor unloads in a fixed order.
 */
#include "host/host.h"

#include <utility>

#include "abi/abi_json.h"
#include "json_text_files/json.h"

namespace tapeloom_host {

jtf::Result<std::unique_ptr<Host>, std::string> Host::open(HostOptions options) {
  auto database = SqliteDatabase::open(options.database_path);
  if (!database) return jtf::make_unexpected(std::move(database).error());
  return std::unique_ptr<Host>(new Host(std::move(options), std::move(*database)));
}

Host::Host(HostOptions options, std::unique_ptr<SqliteDatabase> database)
    : options_(std::move(options)), database_(std::move(database)) {
  // The session keeps raw pointers to members of this Host, so the references it lends the plug-in
  // are only good while this Host lives.
  session_.database = database_.get();
  session_.registry = &registry_;
  session_.failures = options_.failures;
  session_.log_to_stderr = options_.log_to_stderr;
}

Host::~Host() { unload(); }

void Host::unload() noexcept {
  if (loaded_ && library_) {
    // on_unload reports nothing we could act on while going away.
    (void)library_->on_unload();
  }
  loaded_ = false;
  // The handler boxes point into the library: drop them before it closes.
  registry_.clear();
  library_.reset();
}

jtf::Result<void, LoadError> Host::load_plugin(const std::string& library_path) {
  // Only one plug-in per Host. A failed on_load also leaves library_ set, so a second attempt is
  // refused here.
  if (library_) return jtf::make_unexpected(LoadError{"a plug-in is loaded already", std::nullopt});
  auto library = PluginLibrary::open(library_path);
  if (!library) return jtf::make_unexpected(LoadError{std::move(library).error(), std::nullopt});
  library_ = std::move(*library);
  info_ = library_->metadata();
  // Set before on_load so that log lines and table names produced during on_load carry the plug-in
  // id.
  session_.plugin_id = info_.id;
  auto loaded = library_->on_load(session_.host_context(), session_.registry_ref());
  if (!loaded) {
    PluginError error = std::move(loaded).error();
    std::string message = "on_load of " + info_.id + " failed (kind " + std::to_string(error.kind) + "): " + error.message;
    return jtf::make_unexpected(LoadError{std::move(message), std::move(error)});
  }
  // Stays false when on_load fails, so unload then skips on_unload but still clears the registry
  // and closes the library.
  loaded_ = true;
  return {};
}

jtf::Result<jtf::Json, PluginError> Host::run_command(std::string_view name, const jtf::Json& args,
                                                                std::size_t entry) {
  const QvRef* box = registry_.find(name);
  if (box == nullptr) {
    return jtf::make_unexpected(PluginError{kRegistryErrorKind, "unknown command: " + std::string(name)});
  }
  if (entry > 2) return jtf::make_unexpected(PluginError{kRegistryErrorKind, "no such handler entry"});
  const auto* table = static_cast<const QvCommandHandlerTable*>(box->table);
  return take_result(table->call_command[entry](box->obj, qvabi::json_to_abi(args), session_.host_context()));
}

}  // namespace tapeloom_host
