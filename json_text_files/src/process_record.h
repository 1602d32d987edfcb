#pragma once
// The record that the copies of this library in one process share (see
// json_text_files/shared_process_state.h). Its layout is read and written by
// every build that places a note of the same version: change it only
// together with kRecordVersion.

#include <limits.h>
#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>

#include "json_text_files/shared_process_state.h"

namespace jtf::process {

inline constexpr std::uint32_t kRecordVersion = 1;

// A name the signal handler removes. Slots are never freed, only reused, so
// that the handler may walk the list at any moment; a slot's name is
// published or withdrawn with one atomic store.
struct ListedName {
  std::atomic<int> folder_fd{-1};
  // The process that listed it: a child forked meanwhile must leave it alone.
  std::atomic<pid_t> pid{0};
  std::atomic<const char*> name{nullptr};
  ListedName* next = nullptr;       // in the list, for good
  ListedName* next_free = nullptr;  // under the record's lock
  char storage[NAME_MAX + 1] = {};
};

// The holds of the terminating signals and the signal that came during them,
// in one word, so that a handler on any thread and the end of the last hold
// agree on who raises it: the holding process above bit 32, the count of its
// holds in bits 8 to 31, the signal below. A hold belongs to the process
// that took it; a child forked during one starts with none.
namespace hold_word {
inline constexpr std::uint64_t kSignalMask = 0xff;
inline constexpr std::uint64_t kUnit = 0x100;
inline constexpr std::uint64_t kCountMask = 0xffffff00;
inline std::uint64_t of(pid_t pid, std::uint64_t count, int signal_number) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)) << 32) | (count * kUnit) |
         static_cast<std::uint64_t>(signal_number);
}
inline pid_t pid(std::uint64_t word) { return static_cast<pid_t>(word >> 32); }
inline std::uint64_t count(std::uint64_t word) { return (word & kCountMask) / kUnit; }
inline int signal_number(std::uint64_t word) { return static_cast<int>(word & kSignalMask); }
}  // namespace hold_word

struct Record {
  std::uint32_t version = kRecordVersion;
  std::uint32_t size = sizeof(Record);
  // Set once, under the dynamic loader's lock, by the copy whose record
  // serves the process; never cleared.
  std::atomic<std::uint32_t> adopted{0};
  std::uint32_t ready = 0;  // the fields below the lock are set
  // Guards the fields marked so.
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

  // The terminating signals (SIGHUP, SIGINT, SIGQUIT, SIGTERM).
  std::atomic<std::uint64_t> hold{0};
  std::atomic<ListedName*> names{nullptr};
  ListedName* free_names = nullptr;  // lock
  // Whoever holds a listed name or a hold in the process `users_pid`; the
  // handler is installed while there is one (lock).
  pid_t users_pid = 0;
  std::uint32_t users = 0;
  std::uint8_t replaced[4] = {};  // lock: the handler stands where it replaced the default
  void (*signal_handler)(int) = nullptr;

  // The calls of hosts, in the process `calls_pid` (lock).
  pid_t calls_pid = 0;
  std::uint32_t calls = 0;
  // The handler the shared one stands on: the host's. Read without the lock
  // by failed allocations outside a call.
  std::atomic<std::new_handler> beneath{nullptr};
  std::new_handler call_handler = nullptr;
  std::uint32_t current_call_made = 0;
  pthread_key_t current_call = 0;  // this thread's innermost CallScope
};
static_assert(std::is_standard_layout_v<Record>);

// The record of the process: found, or taken, on first use.
Record& record();

// The handler of the terminating signals (files_signal_removal.cpp), which a
// copy that takes its record for the process installs.
void on_termination_signal(int signal_number);

// Runs `change` holding the record's lock.
template <class Change>
auto locked(Record& shared, Change change) {
  ::pthread_mutex_lock(&shared.lock);
  struct Unlock {
    Record& shared;
    ~Unlock() { ::pthread_mutex_unlock(&shared.lock); }
  } unlock{shared};
  return change();
}

}  // namespace jtf::process
