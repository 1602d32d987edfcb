#pragma once
// The services our host offers a plug-in through the C tables: the host
// context (database, log), the database and the command registry. One session
// serves one plug-in; it also keeps a journal of what the plug-in asked for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/command_registry.h"
#include "host/sqlite_database.h"
#include "quorvanel_abi.h"

namespace tapeloom_host {

// Host calls that fail on purpose, so that a plug-in's failure paths can be driven.
struct FailurePlan {
  bool create_table = false;
  std::size_t register_call = 0;  // this register call (from 1) fails; 0: none
  bool query = false;
  bool execute = false;
};

struct CreateTableCall {
  std::string name;     // as asked
  std::string table;    // as kept in the database
  std::string columns;
};

struct LogLine {
  std::uint8_t level = 0;
  std::string text;
};

struct HostSession {
  SqliteDatabase* database = nullptr;
  CommandRegistry* registry = nullptr;
  FailurePlan failures;
  bool log_to_stderr = true;
  std::string plugin_id;

  std::vector<CreateTableCall> create_table_calls;
  std::vector<std::string> statements;  // every query and execute, in order
  std::vector<LogLine> log_lines;
  std::size_t register_calls = 0;

  // References to lend to the plug-in; valid while this session lives.
  QvRef host_context();
  QvRef registry_ref();
};

}  // namespace tapeloom_host
