/*
 * Wraps a plug-in library opened with dlopen. open resolves the three exports, checks the ABI
 * version and creates the plug-in object, and the destructor destroys that object before closing
 * the library. The other methods call into the plug-in's table with its object pointer.
 * take_status and take_result turn the returned C records into C++ values.
 */
#include "host/plugin_library.h"

#include <dlfcn.h>

#include "abi/abi_json.h"
#include "json_text_files/json.h"

namespace tapeloom_host {

namespace {

std::string last_dl_error() {
  const char* text = dlerror();
  // dlerror returns null when no error is pending, so a fixed text is used instead.
  return text != nullptr ? text : "unknown error";
}

}  // namespace

jtf::Result<void, PluginError> take_status(QvStatus status) {
  if (qvabi::is_ok(status)) return {};
  return jtf::make_unexpected(qvabi::take_status_error(status));
}

jtf::Result<jtf::Json, PluginError> take_result(QvResult result) {
  switch (result.tag) {
    case QV_RESULT_VALUE:
      return qvabi::take_json(result.payload.value);
    case QV_RESULT_ERROR:
      return jtf::make_unexpected(qvabi::take_error(result.payload.error));
    default:
      // Nothing of an unknown result can be freed safely.
      return jtf::make_unexpected(
          PluginError{QV_ERROR_OTHER, "plug-in returned an invalid result tag " + std::to_string(result.tag)});
  }
}

jtf::Result<std::unique_ptr<PluginLibrary>, std::string> PluginLibrary::open(const std::string& path) {
  std::unique_ptr<PluginLibrary> library(new PluginLibrary());
  // RTLD_NOW resolves every symbol at open, so missing dependencies fail here rather than at a
  // later call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
  library->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Each early return below destroys the unique_ptr. Its destructor closes the library and calls
  // destroy only once create has produced a table.
  if (library->library_ == nullptr) return jtf::make_unexpected("cannot load plug-in: " + last_dl_error());
  const auto resolve = [&](const char* name) -> void* {
    // Clears any pending error before each lookup.
    dlerror();
    return dlsym(library->library_, name);
  };
  library->abi_version_ = reinterpret_cast<QvAbiVersionFn>(resolve(QV_EXPORT_ABI_VERSION));
  library->create_ = reinterpret_cast<QvPluginCreateFn>(resolve(QV_EXPORT_PLUGIN_CREATE));
  library->destroy_ = reinterpret_cast<QvPluginDestroyFn>(resolve(QV_EXPORT_PLUGIN_DESTROY));
  if (library->abi_version_ == nullptr || library->create_ == nullptr || library->destroy_ == nullptr) {
    return jtf::make_unexpected("not a Quorvanel plug-in (missing export): " + path);
  }
  // A library built for another boundary version is rejected before create runs.
  if (const auto version = library->abi_version_(); version != QV_ABI_VERSION) {
    return jtf::make_unexpected("unsupported plug-in ABI version " + std::to_string(version) + " (expected " +
                                     std::to_string(QV_ABI_VERSION) + "): " + path);
  }
  library->handle_ = library->create_();
  // A null table is refused, and the destructor then skips destroy for this handle.
  if (library->handle_.table == nullptr) return jtf::make_unexpected("plug-in create returned no table: " + path);
  return library;
}

PluginLibrary::~PluginLibrary() {
  // Destroy must run while the library is still mapped, because its code lives there.
  if (destroy_ != nullptr && handle_.table != nullptr) destroy_(handle_);
  if (library_ != nullptr) dlclose(library_);
}

PluginInfo PluginLibrary::metadata() const {
  // Each text field is taken over and converted, and value is copied as a plain number.
  QvMetadata record = handle_.table->metadata(handle_.obj);
  PluginInfo info;
  info.id = qvabi::take_text(record.id);
  info.name = qvabi::take_text(record.name);
  info.version = qvabi::take_text(record.version);
  info.description = qvabi::take_text(record.description);
  info.author = qvabi::take_text(record.author);
  info.value = record.value;
  return info;
}

jtf::Result<void, PluginError> PluginLibrary::on_load(QvRef host_context, QvRef registry) const {
  return take_status(handle_.table->on_load(handle_.obj, host_context, registry));
}

jtf::Result<void, PluginError> PluginLibrary::on_unload() const {
  return take_status(handle_.table->on_unload(handle_.obj));
}

jtf::Result<void, PluginError> PluginLibrary::notify(const jtf::Json& value) const {
  return take_status(handle_.table->notify(handle_.obj, qvabi::json_to_abi(value)));
}

jtf::Result<jtf::Json, PluginError> PluginLibrary::execute_workflow_step(std::uint64_t arg1,
                                                                                   std::uint64_t arg2,
                                                                                   const jtf::Json& value) const {
  return take_result(handle_.table->execute_workflow_step(handle_.obj, arg1, arg2, qvabi::json_to_abi(value)));
}

}  // namespace tapeloom_host
