/*
 * Implements the services a plug-in calls through C function tables, each receiving the
 * HostSession as its object pointer. The database calls first journal the SQL or table request,
 * then apply the failure plan, then run on the SQLite database and turn results into boundary
 * records. Registration forwards boxes to the registry, and logging journals each line and may
 * print it. The calls that return a status turn std::exception into an error status. All three
 * tables share one head.
 */
#include "host/host_session.h"

#include <cstdio>
#include <exception>

#include "abi/abi_json.h"

namespace tapeloom_host {

namespace {

HostSession& session_of(void* obj) { return *static_cast<HostSession*>(obj); }

QvStatus database_error(std::string message) { return qvabi::status_error(PluginError{kDatabaseErrorKind, std::move(message)}); }

QvStatus injected_failure(std::string_view operation) {
  return qvabi::status_error(PluginError{kInjectedErrorKind, "injected " + std::string(operation) + " failure"});
}

// Nothing thrown here may reach the plug-in.
template <class Run>
QvStatus guarded(Run run) noexcept {
  try {
    return run();
  } catch (const std::exception& error) {
    return qvabi::status_error(PluginError{kDatabaseErrorKind, error.what()});
  }
}

QvRow make_row(const SqliteDatabase::Row& columns) {
  QvRow row{};
  // One entry per column, keeping the statement's column order.
  QvEntry* entries = qvabi::allocate_list<QvEntry>(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) entries[i] = qvabi::make_entry(columns[i].first, columns[i].second);
  row.entries = QvEntryList{columns.size(), entries, columns.size()};
  return row;
}

QvStatus query(void* obj, QvStr sql, QvParams params) noexcept {
  return guarded([&] {
    HostSession& session = session_of(obj);
    // Journaled before the failure checks, so injected and refused statements are recorded too.
    session.statements.emplace_back(qvabi::view(sql));
    if (session.failures.query) return injected_failure("query");
    // Any parameter list with elements is refused, so SQL text runs only as given.
    if (params.len != 0) return database_error("bound parameters are not supported");
    auto rows = session.database->query(qvabi::view(sql));
    if (!rows) return database_error(std::move(rows).error());
    QvStatus status = qvabi::status_ok();
    // Each result row becomes a QvRow, and the whole list travels in the rows payload of the
    // status.
    QvRow* list = qvabi::allocate_list<QvRow>(rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i) list[i] = make_row((*rows)[i]);
    status.payload.rows = QvRowList{rows->size(), list, rows->size()};
    return status;
  });
}

QvStatus execute(void* obj, QvStr sql, QvParams params) noexcept {
  return guarded([&] {
    HostSession& session = session_of(obj);
    session.statements.emplace_back(qvabi::view(sql));
    if (session.failures.execute) return injected_failure("execute");
    if (params.len != 0) return database_error("bound parameters are not supported");
    if (auto done = session.database->execute(qvabi::view(sql)); !done) return database_error(std::move(done).error());
    return qvabi::status_ok();
  });
}

QvStatus create_table(void* obj, QvStr name, QvStr columns) noexcept {
  return guarded([&] {
    HostSession& session = session_of(obj);
    // For example, plug-in id a.b and name recents give table plugin_a_b_recents, which is quoted
    // before it goes into the SQL.
    const std::string table = plugin_table_name(session.plugin_id, qvabi::view(name));
    session.create_table_calls.push_back({std::string(qvabi::view(name)), table, std::string(qvabi::view(columns))});
    if (session.failures.create_table) return injected_failure("create_table");
    const std::string sql =
        "CREATE TABLE IF NOT EXISTS " + quote_identifier(table) + " (" + std::string(qvabi::view(columns)) + ")";
    if (auto done = session.database->execute(sql); !done) return database_error(std::move(done).error());
    return qvabi::status_ok();
  });
}

QvStatus register_command(void* obj, QvStr name, QvRef handler) noexcept {
  HostSession& session = session_of(obj);
  try {
    // Counts every call, including ones that then fail. With register_call 2, the second call
    // fails and its box is dropped. With 0, the counter is at least 1 here and never matches.
    ++session.register_calls;
    if (session.register_calls == session.failures.register_call) {
      drop_handler_box(handler);
      return injected_failure("register");
    }
    // The registry takes the box either way, and on a duplicate name it drops the box itself.
    auto added = session.registry->add(std::string(qvabi::view(name)), handler);
    return added ? qvabi::status_ok() : qvabi::status_error(added.error());
  } catch (const std::exception& error) {
    return qvabi::status_error(PluginError{kRegistryErrorKind, error.what()});
  }
}

const char* level_name(std::uint8_t level) {
  switch (level) {
    case 0: return "trace";
    case 1: return "debug";
    case 2: return "info";
    case 3: return "warn";
    default: return "error";
  }
}

void log(void* obj, std::uint8_t level, QvStr text) noexcept {
  HostSession& session = session_of(obj);
  try {
    session.log_lines.push_back({level, std::string(qvabi::view(text))});
  } catch (const std::exception&) {
    // A log line lost for want of memory must not take the plug-in down.
  }
  if (session.log_to_stderr) {
    const std::string_view line = qvabi::view(text);
    // %.*s prints exactly the text's length in bytes, since boundary texts carry no terminator.
    std::fprintf(stderr, "[%s] %s: %.*s\n", level_name(level), session.plugin_id.c_str(),
                 static_cast<int>(line.size()), line.data());
  }
}

// Fills the seven host-only slots, which plug-ins do not call.
void unused_host_operation(void*) noexcept {}

// Shared head of the three session tables: no release routine, with HostSession's size and
// alignment.
constexpr QvTableHead kSessionHead{nullptr, sizeof(HostSession), alignof(HostSession)};

constexpr QvDatabaseTable kDatabaseTable{kSessionHead, query, execute, create_table};
constexpr QvRegistryTable kRegistryTable{kSessionHead, register_command};

// The database reference points at the same session object, so its calls reach the same journal
// and failure plan.
QvRef database_ref(void* obj) noexcept { return QvRef{obj, &kDatabaseTable}; }

constexpr QvHostContextTable kHostContextTable{
    kSessionHead,
    database_ref,
    {unused_host_operation, unused_host_operation, unused_host_operation, unused_host_operation,
     unused_host_operation, unused_host_operation, unused_host_operation},
    log,
};

}  // namespace

// Both references hold this session's address, so they are valid only while it lives there.
QvRef HostSession::host_context() { return QvRef{this, &kHostContextTable}; }
QvRef HostSession::registry_ref() { return QvRef{this, &kRegistryTable}; }

}  // namespace tapeloom_host
