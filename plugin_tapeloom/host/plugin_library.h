#pragma once
// A plug-in library opened with dlopen: its three exports, the handle its
// create export returned and the operations of its Plugin table, with every
// record it hands over converted and freed here.

#include <cstdint>
#include <memory>
#include <string>

#include "abi/abi_memory.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "quorvanel_abi.h"

namespace tapeloom_host {

using qvabi::PluginError;

struct PluginInfo {
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::string author;
  std::uint32_t value = 0;
};

class PluginLibrary {
 public:
  // Opens the library, checks its ABI version and creates the plug-in object.
  static jtf::Result<std::unique_ptr<PluginLibrary>, std::string> open(const std::string& path);
  // Destroys the plug-in object, then closes the library.
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  std::uint32_t abi_version() const { return abi_version_(); }
  QvPluginHandle handle() const { return handle_; }
  // The library's own create and destroy exports, for callers that want a second handle.
  QvPluginCreateFn create_export() const { return create_; }
  QvPluginDestroyFn destroy_export() const { return destroy_; }

  PluginInfo metadata() const;
  jtf::Result<void, PluginError> on_load(QvRef host_context, QvRef registry) const;
  jtf::Result<void, PluginError> on_unload() const;
  jtf::Result<void, PluginError> notify(const jtf::Json& value) const;
  jtf::Result<jtf::Json, PluginError> execute_workflow_step(std::uint64_t arg1, std::uint64_t arg2,
                                                                      const jtf::Json& value) const;

 private:
  PluginLibrary() = default;
  void* library_ = nullptr;
  QvAbiVersionFn abi_version_ = nullptr;
  QvPluginCreateFn create_ = nullptr;
  QvPluginDestroyFn destroy_ = nullptr;
  QvPluginHandle handle_{};
};

// Takes over a PluginStatus of an operation without payload.
jtf::Result<void, PluginError> take_status(QvStatus status);
// Takes over a PluginResult: its value or its error.
jtf::Result<jtf::Json, PluginError> take_result(QvResult result);

}  // namespace tapeloom_host
