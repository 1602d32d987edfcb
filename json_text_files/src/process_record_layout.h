#pragma once
// The layout of the process record (see json_text_files/process_record.h),
// which every copy of this library loaded into a process reads and writes,
// whatever its build or version.
//
// The rule for versions, fixed for good:
// - `Record` below is the first version's layout, frozen: every version keeps
//   each of its fields at its offset, with its meaning, and honours it (the
//   handler, the hold word, the listed names and the new-handler of the
//   calls all live there). So does `ListedName`, and `CallScope`
//   (call_scope.h): a copy walks or gives back another copy's.
// - A later version raises kRecordVersion and only appends fields after the
//   prefix (OwnRecord, both in process_record.cpp), saying in `size` how
//   many bytes its record has.
// - A copy uses any record of version 1 or later whose `size` covers the
//   prefix, through the prefix; a field appended by a version uses it only
//   where the record's `size` covers it, and does without it otherwise.
// Any change to what this file lays out is a change of version: raise
// kRecordVersion, append, and leave the prefix alone.

#include <limits.h>
#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "json_text_files/call_scope.h"

namespace jtf::process {

// The first version, whose layout every later one begins with. This build's
// own version is kRecordVersion (process_record.cpp).
inline constexpr std::uint32_t kFirstRecordVersion = 1;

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

// The frozen prefix of every version's record.
struct Record {
  std::uint32_t version = 0;
  std::uint32_t size = 0;  // of the whole record, appended fields included
  // Set once, under the dynamic loader's lock, by the copy whose record
  // serves the process; never cleared.
  std::atomic<std::uint32_t> adopted{0};
  std::uint32_t ready = 0;  // the fields below the lock are set
  // Guards the fields marked so. A child forked while it was taken gets it
  // free again (pthread_atfork, by the copy whose record it is).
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

// The offsets every version reads the prefix at (x86_64, glibc), spelled out
// so that no edit moves one unnoticed.
static_assert(std::is_standard_layout_v<Record> && std::is_standard_layout_v<ListedName> &&
              std::is_standard_layout_v<CallScope>);
static_assert(offsetof(Record, version) == 0 && offsetof(Record, size) == 4 && offsetof(Record, adopted) == 8 &&
              offsetof(Record, ready) == 12 && offsetof(Record, lock) == 16 && sizeof(pthread_mutex_t) == 40 &&
              offsetof(Record, hold) == 56 && offsetof(Record, names) == 64 && offsetof(Record, free_names) == 72 &&
              offsetof(Record, users_pid) == 80 && offsetof(Record, users) == 84 &&
              offsetof(Record, replaced) == 88 && offsetof(Record, signal_handler) == 96 &&
              offsetof(Record, calls_pid) == 104 && offsetof(Record, calls) == 108 &&
              offsetof(Record, beneath) == 112 && offsetof(Record, call_handler) == 120 &&
              offsetof(Record, current_call_made) == 128 && offsetof(Record, current_call) == 132 &&
              sizeof(Record) == 136);
static_assert(offsetof(ListedName, folder_fd) == 0 && offsetof(ListedName, pid) == 4 &&
              offsetof(ListedName, name) == 8 && offsetof(ListedName, next) == 16 &&
              offsetof(ListedName, next_free) == 24 && offsetof(ListedName, storage) == 32 &&
              sizeof(ListedName) == 32 + NAME_MAX + 1);
static_assert(offsetof(CallScope, reserve) == 0 && offsetof(CallScope, reserve_size) == 8 &&
              offsetof(CallScope, uncaught_at_entry) == 16 && offsetof(CallScope, outer) == 24 &&
              sizeof(CallScope) == 32);

// The record of the process: found, or taken, on first use.
Record& record();

// Whether `code` lies in a loaded copy of this library (a file with the
// record's note), whatever its version: a handler found there is never the
// host's, and must not be kept as the host's.
bool lies_in_a_copy(const void* code);

// The new-handler shared by the calls of every copy (call_scope.cpp), which a
// copy that takes its record for the process sets there.
void give_back_reserve();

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
