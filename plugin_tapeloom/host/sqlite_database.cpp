/*
 * Wraps one SQLite connection. open creates the file when it is missing. query prepares exactly
 * one statement, steps it to completion and turns each row into column name and JSON value pairs.
 * execute is query with the rows thrown away. Two free helpers build a plug-in's table name and
 * quote it as an SQL identifier.
 */
#include "host/sqlite_database.h"

#include <climits>
#include <cstdint>

#include <sqlite3.h>

#include "json_text_files/json.h"

namespace tapeloom_host {

using jtf::Json;

namespace {

struct StatementCloser {
  // Finalizes the statement on every return path of query, including errors in the middle of
  // stepping.
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

bool only_white_space(const char* begin, const char* end) {
  for (const char* c = begin; c != end; ++c) {
    // Semicolons count as blank, so a trailing ';' is accepted. "SELECT 1;" passes, while "SELECT
    // 1; SELECT 2" fails.
    if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r' && *c != ';') return false;
  }
  return true;
}

Json column_value(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return Json(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
      return Json(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      // The length comes from sqlite3_column_bytes, called after the text fetch, so embedded zero
      // bytes are kept.
      return Json(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
      Json list = Json::array();
      // Each byte becomes one number from 0 to 255. A zero-length blob gives an empty array and
      // reads no bytes.
      for (int i = 0; i < sqlite3_column_bytes(statement, column); ++i) list.push_back(bytes[i]);
      return list;
    }
    default:
      // SQLITE_NULL, and any other type code, maps to JSON null.
      return Json();
  }
}

}  // namespace

jtf::Result<std::unique_ptr<SqliteDatabase>, std::string> SqliteDatabase::open(const std::string& path) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // The handle may exist even on failure and then carries the detailed message. sqlite3_close
    // accepts it, and accepts null too.
    std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    return jtf::make_unexpected("cannot open database " + path + ": " + message);
  }
  // Another process may hold the file for a moment.
  sqlite3_busy_timeout(handle, 5000);
  return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(handle));
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(handle_); }

jtf::Result<std::vector<SqliteDatabase::Row>, std::string> SqliteDatabase::query(std::string_view sql) {
  // sqlite3_prepare_v2 takes the text length as an int.
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) return jtf::make_unexpected(std::string("SQL text too long"));
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
    return jtf::make_unexpected(std::string(sqlite3_errmsg(handle_)));
  }
  Statement statement(raw);
  // Text holding only blanks or comments prepares without error but yields no statement.
  if (!statement) return jtf::make_unexpected(std::string("empty SQL statement"));
  if (!only_white_space(tail, sql.data() + sql.size())) {
    return jtf::make_unexpected(std::string("only one SQL statement may run at a time"));
  }
  std::vector<Row> rows;
  const int columns = sqlite3_column_count(statement.get());
  while (true) {
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_DONE) break;
    // Any code other than ROW or DONE ends the query with SQLite's message. This includes a busy
    // error that outlasts the timeout.
    if (rc != SQLITE_ROW) return jtf::make_unexpected(std::string(sqlite3_errmsg(handle_)));
    Row row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(statement.get(), c);
      row.emplace_back(name != nullptr ? name : "", column_value(statement.get(), c));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

jtf::Result<void, std::string> SqliteDatabase::execute(std::string_view sql) {
  auto rows = query(sql);
  if (!rows) return jtf::make_unexpected(std::move(rows).error());
  return {};
}

std::string quote_identifier(std::string_view identifier) {
  std::string quoted = "\"";
  for (const char c : identifier) {
    if (c == '"') quoted.push_back('"');
    // Each double quote is doubled: my"t becomes "my""t".
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string plugin_table_name(std::string_view plugin_id, std::string_view name) {
  std::string table = "plugin_";
  // Dots become underscores, so plug-in id a.b and name recents give plugin_a_b_recents. The name
  // is appended unchanged.
  for (const char c : plugin_id) table.push_back(c == '.' ? '_' : c);
  table.push_back('_');
  table.append(name);
  return table;
}

}  // namespace tapeloom_host
