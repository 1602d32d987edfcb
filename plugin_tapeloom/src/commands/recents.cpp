/*
 * Builds the recents SQL as plain text, turns a query's rows into JSON, and supplies the
 * timestamps and generated ids.
 */
#include "commands/recents.h"

#include <chrono>

#include <fmt/core.h>

#include "abi/abi_json.h"
#include "json_text_files/json.h"

namespace tapeloom {

// Only doubles the quotes and does not add the enclosing ones, which the format strings supply:
// it's becomes it''s.
std::string quote_sql_text(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  for (const char c : text) {
    if (c == '\'') quoted.push_back('\'');
    quoted.push_back(c);
  }
  return quoted;
}

std::string list_recents_sql() {
  // Returns the 50 rows with the greatest opened_at text.
  return fmt::format("SELECT id, path, title, opened_at FROM {} ORDER BY opened_at DESC LIMIT 50", kRecentsTable);
}

std::string remove_recent_sql(std::string_view id) {
  return fmt::format("DELETE FROM {} WHERE id = '{}'", kRecentsTable, quote_sql_text(id));
}

// id is the primary key and path is unique, so a row matching either one is replaced by the new
// one.
std::string record_recent_sql(const RecentEntry& entry) {
  return fmt::format("INSERT OR REPLACE INTO {} (id, path, title, opened_at) VALUES ('{}', '{}', '{}', '{}')",
                     kRecentsTable, quote_sql_text(entry.id), quote_sql_text(entry.path),
                     quote_sql_text(entry.title), quote_sql_text(entry.opened_at));
}

// rows is taken by value and its list is freed when it goes out at return, after each row has been
// copied into the JSON.
jtf::Json rows_to_json(OwnedRows rows) {
  jtf::Json list = jtf::Json::array();
  const QvRowList& received = rows.get();
  auto& items = list.get_ref<jtf::Json::array_t&>();
  items.reserve(received.len);
  for (std::size_t i = 0; i < received.len; ++i) items.push_back(qvabi::object_from_entries(received.ptr[i].entries));
  return list;
}

std::uint64_t unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock before the epoch gives a negative count, which is clamped to 0.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string new_story_id() { return "story-" + std::to_string(unix_seconds_now()); }

}  // namespace tapeloom
