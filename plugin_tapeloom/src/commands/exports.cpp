// The library's only exported symbols; everything else is hidden (compiled
// with hidden visibility and cut by the version script). It also keeps the
// library loaded, once this copy's record serves the process (see
// keep_this_library_loaded below).

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

#include "commands/plugin_table.h"
#include "json_text_files/process_record.h"
#include "quorvanel_abi.h"

namespace {

// Keeps this library loaded until the process ends, once it serves the
// process's signal dispositions and new-handler: what the host's threads kept
// of them (system(3) saves a disposition and puts it back later) must never
// lead into unmapped code. The extra reference is given back at once; the
// flag stays.
bool keep_this_library_loaded() {
  Dl_info found{};
  if (::dladdr(reinterpret_cast<const void*>(&keep_this_library_loaded), &found) == 0 || found.dli_fname == nullptr) {
    return false;
  }
  void* handle = ::dlopen(found.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

const struct KeepLoadedWhenNeeded {
  KeepLoadedWhenNeeded() { jtf::process::set_keep_loaded(&keep_this_library_loaded); }
} keep_loaded_when_needed;

}  // namespace

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

QV_EXPORT std::uint32_t _quorvanel_abi_version(void) { return QV_ABI_VERSION; }

QV_EXPORT QvPluginHandle _quorvanel_plugin_create(void) {
  // The plug-in has no state: the object is a placeholder and nothing is allocated.
  return QvPluginHandle{reinterpret_cast<void*>(std::uintptr_t{1}), &tapeloom::plugin_table()};
}

QV_EXPORT void _quorvanel_plugin_destroy(QvPluginHandle handle) {
  if (handle.obj == nullptr || handle.table == nullptr) return;
  if (handle.table->head.release != nullptr) handle.table->head.release(handle.obj);
  if (handle.table->head.size != 0) std::free(handle.obj);
}
