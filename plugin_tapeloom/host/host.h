#pragma once
// Our own host for Quorvanel plug-ins: opens a SQLite database, loads one
// plug-in library, calls its on_load with our services, runs its commands and,
// when it goes, unloads and destroys the plug-in.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_registry.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "host/sqlite_database.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"

namespace tapeloom_host {

struct HostOptions {
  std::string database_path;
  bool log_to_stderr = true;
  FailurePlan failures;
};

struct LoadError {
  std::string message;
  // The plug-in's own error when on_load failed.
  std::optional<PluginError> plugin_error;
};

class Host {
 public:
  static jtf::Result<std::unique_ptr<Host>, std::string> open(HostOptions options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Loads the library, checks its ABI version, creates the plug-in and runs on_load.
  jtf::Result<void, LoadError> load_plugin(const std::string& library_path);

  // Runs a registered command through `entry` (0 to 2) of its handler table.
  jtf::Result<jtf::Json, PluginError> run_command(std::string_view name, const jtf::Json& args,
                                                            std::size_t entry = 0);

  const PluginLibrary* plugin() const { return library_.get(); }
  const PluginInfo& plugin_info() const { return info_; }
  std::vector<std::string> command_names() const { return registry_.names(); }
  const HostSession& session() const { return session_; }
  // For callers that drive the plug-in's operations themselves.
  QvRef host_context() { return session_.host_context(); }
  QvRef registry_ref() { return session_.registry_ref(); }

 private:
  explicit Host(HostOptions options, std::unique_ptr<SqliteDatabase> database);
  void unload() noexcept;

  HostOptions options_;
  std::unique_ptr<SqliteDatabase> database_;
  CommandRegistry registry_;
  HostSession session_;
  std::unique_ptr<PluginLibrary> library_;
  PluginInfo info_;
  bool loaded_ = false;
};

}  // namespace tapeloom_host
