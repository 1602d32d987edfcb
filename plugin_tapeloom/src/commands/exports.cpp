// The library's only exported symbols; everything else is hidden (compiled
// with hidden visibility and cut by the version script).

#include <cstdint>
#include <cstdlib>

#include "commands/plugin_table.h"
#include "quorvanel_abi.h"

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
