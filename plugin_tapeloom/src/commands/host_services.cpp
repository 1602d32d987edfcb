#include "commands/host_services.h"

#include "abi/abi_json.h"

namespace tapeloom {

namespace {

// Nothing is ever bound: every value travels inside the SQL text.
QvParams no_params() { return QvParams{QV_LIST_PLACEHOLDER, 0}; }

// A successful status of an operation without a payload needs no freeing.
PluginOutcome<void> to_outcome(QvStatus status) {
  if (qvabi::is_ok(status)) return {};
  return jtf::make_unexpected(qvabi::take_status_error(status));
}

}  // namespace

OwnedRows::~OwnedRows() { qvabi::free_row_list(rows_); }

PluginOutcome<OwnedRows> Database::query(std::string_view sql) const {
  QvStatus status = table().query(ref_.obj, qvabi::borrow(sql), no_params());
  if (!qvabi::is_ok(status)) return jtf::make_unexpected(qvabi::take_status_error(status));
  return OwnedRows(status.payload.rows);
}

PluginOutcome<void> Database::execute(std::string_view sql) const {
  // Whatever payload the host puts into a successful execute is not ours to read.
  return to_outcome(table().execute(ref_.obj, qvabi::borrow(sql), no_params()));
}

PluginOutcome<void> Database::create_table(std::string_view name, std::string_view columns) const {
  return to_outcome(table().create_table(ref_.obj, qvabi::borrow(name), qvabi::borrow(columns)));
}

Database HostContext::database() const { return Database(table().database(ref_.obj)); }

void HostContext::log(std::uint8_t level, std::string_view text) const {
  table().log(ref_.obj, level, qvabi::borrow(text));
}

PluginOutcome<void> CommandRegistry::register_command(std::string_view name, QvRef handler) const {
  const auto& registry = *static_cast<const QvRegistryTable*>(ref_.table);
  return to_outcome(registry.register_command(ref_.obj, qvabi::borrow(name), handler));
}

}  // namespace tapeloom
