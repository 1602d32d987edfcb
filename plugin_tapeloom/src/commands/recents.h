#pragma once
// The recents table in the host's database and its three statements. Values
// go into the SQL text quoted; nothing is ever bound.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/host_services.h"
#include "json_text_files/json_fwd.h"

namespace tapeloom {

// The name asked of create_table, and the name the host keeps it under.
inline constexpr std::string_view kRecentsName = "recents";
inline constexpr std::string_view kRecentsTable = "plugin_dev_quorvanel_tapeloom_recents";

// Column definitions as on_load hands them to create_table, byte for byte.
inline constexpr std::string_view kRecentsColumns =
    "\n"
    "            id         TEXT PRIMARY KEY,\n"
    "            path       TEXT NOT NULL UNIQUE,\n"
    "            title      TEXT NOT NULL,\n"
    "            opened_at  TEXT NOT NULL\n"
    "            ";
static_assert(kRecentsColumns.size() == 174);

struct RecentEntry {
  std::string id;
  std::string path;
  std::string title;
  std::string opened_at;
};

// Doubles every single quote: inside a quoted SQLite text that is complete escaping.
std::string quote_sql_text(std::string_view text);

std::string list_recents_sql();
std::string remove_recent_sql(std::string_view id);
std::string record_recent_sql(const RecentEntry& entry);

// Each row as an object (keys in byte order), rows in the host's order.
jtf::Json rows_to_json(OwnedRows rows);

// Whole seconds since 1970-01-01 UTC; 0 while the clock is earlier.
std::uint64_t unix_seconds_now();
std::string new_story_id();

}  // namespace tapeloom
