#pragma once
// The host's database: one SQLite file. Statements run one at a time and
// nothing is bound; a text holding more than one statement is refused.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/result.h"

struct sqlite3;

namespace tapeloom_host {

class SqliteDatabase {
 public:
  // Column name -> value, in the statement's column order.
  using Row = std::vector<std::pair<std::string, jtf::Json>>;

  static jtf::Result<std::unique_ptr<SqliteDatabase>, std::string> open(const std::string& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // TEXT -> string, INTEGER -> integer, REAL -> float, NULL -> null, BLOB -> array of bytes.
  jtf::Result<std::vector<Row>, std::string> query(std::string_view sql);
  jtf::Result<void, std::string> execute(std::string_view sql);

 private:
  explicit SqliteDatabase(sqlite3* handle) : handle_(handle) {}
  sqlite3* handle_;
};

// "CREATE TABLE IF NOT EXISTS" for the table a plug-in asks for, kept as
// "plugin_" + the plug-in id with dots made underscores + "_" + the name.
std::string plugin_table_name(std::string_view plugin_id, std::string_view name);
std::string quote_identifier(std::string_view identifier);

}  // namespace tapeloom_host
