// The reserve of a call and the new-handler that every copy's calls share,
// kept in the process record.

#include "json_text_files/call_scope.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <utility>

#include "process_record_layout.h"

namespace jtf::process {

namespace {

// A call that starts with less memory left than the largest takes what it
// can get. Taken from the system rather than from malloc, so that giving it
// back leaves malloc's settings (its mmap threshold) as the host had them.
constexpr std::size_t kLargestReserve = std::size_t{32} << 20;
constexpr std::size_t kSmallestReserve = std::size_t{1} << 20;

CallScope* current_call(const Record& shared) {
  if (shared.current_call_made == 0) return nullptr;
  return static_cast<CallScope*>(::pthread_getspecific(shared.current_call));
}

void give_back(CallScope& scope) noexcept {
  if (scope.reserve != nullptr) ::munmap(std::exchange(scope.reserve, nullptr), scope.reserve_size);
}

// Makes `scope` this thread's innermost call; the first call in the process
// installs the shared new-handler over the host's.
void enter_call(CallScope& scope) noexcept {
  Record& shared = record();
  scope.uncaught_at_entry = std::uncaught_exceptions();
  scope.outer = current_call(shared);
  if (shared.current_call_made != 0) ::pthread_setspecific(shared.current_call, &scope);
  locked(shared, [&] {
    const pid_t pid = ::getpid();
    // Calls counted in the process this one was forked from are not ours.
    if (std::exchange(shared.calls_pid, pid) != pid) shared.calls = 0;
    if (shared.calls++ > 0) return;
    // The shared handler, put back by the host after the last call ended,
    // still stands on what it stood on then. So does one that another copy
    // of this library left there (one that kept a record of its own): it is
    // never the host's, and may be unloaded.
    const std::new_handler before = std::set_new_handler(shared.call_handler);
    if (before != shared.call_handler && (before == nullptr || !lies_in_a_copy(reinterpret_cast<const void*>(before)))) {
      shared.beneath.store(before, std::memory_order_release);
    }
  });
}

// Ends it: its reserve is given back, and the last call in the process puts
// the host's new-handler back (unless the host set another meanwhile).
void leave_call(CallScope& scope) noexcept {
  give_back(scope);
  Record& shared = record();
  if (shared.current_call_made != 0) ::pthread_setspecific(shared.current_call, scope.outer);
  locked(shared, [&] {
    if (shared.calls_pid != ::getpid() || shared.calls == 0 || --shared.calls > 0) return;
    // Should the host have set a handler of its own meanwhile, it stays.
    if (std::get_new_handler() == shared.call_handler) {
      std::set_new_handler(shared.beneath.load(std::memory_order_acquire));
    }
  });
}

}  // namespace

// A failed allocation outside unwinding gives the reserve back and fails;
// one during an unwinding whose failure did not come through here (a block
// taken straight from malloc) gives it back and is tried again. Outside a
// call (a thread of the host's, or one a call started), it is as if we were
// not here.
void give_back_reserve() {
  Record& shared = record();
  CallScope* const innermost = current_call(shared);
  if (innermost == nullptr) {
    const std::new_handler handler = shared.beneath.load(std::memory_order_acquire);
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    return;
  }
  for (CallScope* scope = innermost; scope != nullptr; scope = scope->outer) {
    if (scope->reserve == nullptr) continue;
    give_back(*scope);
    if (std::uncaught_exceptions() > innermost->uncaught_at_entry) return;
    break;
  }
  throw std::bad_alloc();
}

ReservedCall::ReservedCall() noexcept {
  for (std::size_t size = kLargestReserve; size >= kSmallestReserve && scope_.reserve == nullptr; size /= 2) {
    void* reserve = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserve != MAP_FAILED) {
      scope_.reserve = reserve;
      scope_.reserve_size = size;
    }
  }
  enter_call(scope_);
}

ReservedCall::~ReservedCall() { leave_call(scope_); }

}  // namespace jtf::process
