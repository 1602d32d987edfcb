#pragma once
// The host's services as the plug-in calls them: the C tables behind a small
// C++ face. Every reference is borrowed for the current call and never released.

#include <cstdint>
#include <string_view>

#include "abi/abi_memory.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"
#include "quorvanel_abi.h"

namespace tapeloom {

using qvabi::PluginError;
template <class T>
using PluginOutcome = jtf::Result<T, PluginError>;

// The row list a query hands over; freed when this holder goes.
class OwnedRows {
 public:
  explicit OwnedRows(QvRowList rows) noexcept : rows_(rows) {}
  OwnedRows(OwnedRows&& other) noexcept : rows_(other.rows_) { other.rows_ = QvRowList{}; }
  OwnedRows& operator=(OwnedRows&&) = delete;
  OwnedRows(const OwnedRows&) = delete;
  ~OwnedRows();
  const QvRowList& get() const noexcept { return rows_; }

 private:
  QvRowList rows_;
};

class Database {
 public:
  explicit Database(QvRef ref) : ref_(ref) {}
  PluginOutcome<OwnedRows> query(std::string_view sql) const;
  PluginOutcome<void> execute(std::string_view sql) const;
  PluginOutcome<void> create_table(std::string_view name, std::string_view columns) const;

 private:
  const QvDatabaseTable& table() const { return *static_cast<const QvDatabaseTable*>(ref_.table); }
  QvRef ref_;
};

class HostContext {
 public:
  explicit HostContext(QvRef ref) : ref_(ref) {}
  Database database() const;
  void log(std::uint8_t level, std::string_view text) const;

 private:
  const QvHostContextTable& table() const { return *static_cast<const QvHostContextTable*>(ref_.table); }
  QvRef ref_;
};

class CommandRegistry {
 public:
  explicit CommandRegistry(QvRef ref) : ref_(ref) {}
  // The handler box belongs to the host from this call on, whatever it answers.
  PluginOutcome<void> register_command(std::string_view name, QvRef handler) const;

 private:
  QvRef ref_;
};

}  // namespace tapeloom
