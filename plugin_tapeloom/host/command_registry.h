#pragma once
// The commands a plug-in registered: name -> handler box, in registration order.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "abi/abi_memory.h"
#include "json_text_files/result.h"
#include "quorvanel_abi.h"

namespace tapeloom_host {

using qvabi::PluginError;

// Host error kinds of our own (the boundary leaves 0-5 and 7 to hosts).
inline constexpr std::uint64_t kDatabaseErrorKind = 2;
inline constexpr std::uint64_t kRegistryErrorKind = 3;
inline constexpr std::uint64_t kInjectedErrorKind = 5;

// Drops a handler box as the boundary says: release when there is a release
// routine, free when the object has a size.
void drop_handler_box(QvRef box) noexcept;

class CommandRegistry {
 public:
  CommandRegistry() = default;
  CommandRegistry(const CommandRegistry&) = delete;
  CommandRegistry& operator=(const CommandRegistry&) = delete;
  ~CommandRegistry() { clear(); }

  // Takes the box over; a name registered already is refused and the box dropped.
  jtf::Result<void, PluginError> add(std::string name, QvRef box);
  const QvRef* find(std::string_view name) const;
  std::vector<std::string> names() const;
  // Drops every box; must run while the plug-in library is still loaded.
  void clear() noexcept;

 private:
  std::vector<std::pair<std::string, QvRef>> commands_;
};

}  // namespace tapeloom_host
