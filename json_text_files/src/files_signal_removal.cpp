// File names removed when a signal from a terminal, a session or kill(1)
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM) ends the program, and the holds that make
// such a signal wait until a step that must not stop half way is done. The
// list, the holds and the handler are the process's, shared by every copy of
// this library loaded into it (the process record, process_record_layout.h).

#include "files_internal.h"
#include "process_record_layout.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <iterator>

namespace jtf {

namespace {

using process::ListedName;
using process::Record;
namespace hold_word = process::hold_word;

// A closed terminal (SIGHUP) and the quit key (SIGQUIT) end a program as surely
// as the interrupt key or kill(1) do, and must not leave its temporaries either.
constexpr int kRemovingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr std::size_t kSignalCount = std::size(kRemovingSignals);
static_assert(kSignalCount == std::size(Record{}.replaced));
static_assert(SIGTERM <= 0xff && SIGHUP <= 0xff && SIGINT <= 0xff && SIGQUIT <= 0xff);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the handler must not take a lock");

// The holds this thread has taken: a thread that holds the signals must not
// wait on anything that only another program can end.
thread_local int t_holds = 0;

// Removes the names this process listed and ends it of the signal, as it
// would have ended without us (a core where the signal dumps one).
void end_of_signal(Record& shared, int signal_number) {
  const pid_t pid = ::getpid();
  for (ListedName* slot = shared.names.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
    const char* name = slot->name.load(std::memory_order_acquire);
    if (name != nullptr && slot->pid.load(std::memory_order_relaxed) == pid) {
      ::unlinkat(slot->folder_fd.load(std::memory_order_relaxed), name, 0);
    }
  }
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
}

bool is_installed(const Record& shared, int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == shared.signal_handler;
}

// Puts the default action back where the shared handler still stands (a host
// that set a handler of its own meanwhile keeps it). Under the record's lock.
void put_back_dispositions(Record& shared) {
  for (std::size_t k = 0; k < kSignalCount; ++k) {
    if (std::exchange(shared.replaced[k], 0) == 0) continue;
    if (is_installed(shared, kRemovingSignals[k])) ::signal(kRemovingSignals[k], SIG_DFL);
  }
}

// Installs the shared handler for each signal the program left at its
// default action; a host's own handler, or a signal it ignores, is left
// alone. The shared handler found standing (a host thread put back what it
// had saved of an earlier call) counts as installed, so that the last user
// puts the default back. The first process of a PID namespace (a container's
// program run without an init) gets none: the kernel drops a signal left at
// its default action there, so the signal must do nothing, where the handler
// would remove the temporaries of a save that then goes on.
struct Acquired {
  Record& shared;
  pid_t pid;
};
Acquired acquire_handler() {
  Record& shared = process::record();
  const pid_t pid = ::getpid();
  process::locked(shared, [&] {
    // Users counted in the process this one was forked from are not ours.
    if (std::exchange(shared.users_pid, pid) != pid) {
      shared.users = 0;
      std::memset(shared.replaced, 0, sizeof shared.replaced);
    }
    if (shared.users++ > 0) return;
    for (std::size_t k = 0; k < kSignalCount; ++k) {
      struct sigaction current {};
      if (::sigaction(kRemovingSignals[k], nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0) continue;
      if (current.sa_handler == shared.signal_handler) {
        shared.replaced[k] = 1;
        continue;
      }
      if (current.sa_handler != SIG_DFL || pid == 1) continue;
      struct sigaction ours {};
      ours.sa_handler = shared.signal_handler;
      // A signal only recorded must not cut short the system calls of the
      // host's other threads.
      ours.sa_flags = SA_RESTART;
      sigfillset(&ours.sa_mask);
      if (::sigaction(kRemovingSignals[k], &ours, nullptr) == 0) shared.replaced[k] = 1;
    }
  });
  return Acquired{shared, pid};
}

// Called in the process that acquired the handler: nothing of ours runs on
// the thread that forks a child, so the child never releases its parent's.
void release_handler(Record& shared) {
  process::locked(shared, [&] {
    if (shared.users > 0 && --shared.users == 0) put_back_dispositions(shared);
  });
}

}  // namespace

namespace process {

void on_termination_signal(int signal_number) {
  const int saved_errno = errno;
  Record& shared = record();
  const pid_t pid = ::getpid();
  std::uint64_t state = shared.hold.load(std::memory_order_acquire);
  while (hold_word::pid(state) == pid && hold_word::count(state) > 0) {
    // The first signal held is the one raised; later ones add nothing.
    const std::uint64_t recorded =
        hold_word::signal_number(state) != 0 ? state : state | static_cast<std::uint64_t>(signal_number);
    if (shared.hold.compare_exchange_weak(state, recorded, std::memory_order_acq_rel)) {
      errno = saved_errno;
      return;
    }
  }
  end_of_signal(shared, signal_number);
  errno = saved_errno;
}

}  // namespace process

namespace detail {

TerminationHeld::TerminationHeld() {
  const Acquired acquired = acquire_handler();
  Record& shared = acquired.shared;
  const pid_t pid = acquired.pid;
  std::uint64_t state = shared.hold.load(std::memory_order_acquire);
  for (;;) {
    // Holds counted in the process this one was forked from are not ours.
    const std::uint64_t next = hold_word::pid(state) == pid ? state + hold_word::kUnit : hold_word::of(pid, 1, 0);
    if (shared.hold.compare_exchange_weak(state, next, std::memory_order_acq_rel)) break;
  }
  ++t_holds;
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : kRemovingSignals) sigaddset(&held, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

TerminationHeld::~TerminationHeld() {
  Record& shared = process::record();
  const pid_t pid = ::getpid();
  std::uint64_t state = shared.hold.load(std::memory_order_acquire);
  int taken = 0;
  while (hold_word::pid(state) == pid && hold_word::count(state) > 0) {
    std::uint64_t next = state - hold_word::kUnit;
    taken = hold_word::count(next) == 0 ? hold_word::signal_number(next) : 0;
    if (taken != 0) next &= ~hold_word::kSignalMask;
    if (shared.hold.compare_exchange_weak(state, next, std::memory_order_acq_rel)) break;
    taken = 0;
  }
  --t_holds;
  // A signal another thread took while the step ran; a signal sent to this
  // thread comes through with the mask, to the handler still installed.
  if (taken != 0) end_of_signal(shared, taken);
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  release_handler(shared);
}

bool holds_termination_here() { return t_holds > 0; }

namespace {

// Whether a terminating signal let through would do anything: run a handler
// (the shared one or the host's), or end the program, except where the kernel
// drops it (at its default action in the first process of a PID namespace,
// where the shared handler is never installed).
bool takes_effect(int signal_number) {
  struct sigaction current {};
  if (::sigaction(signal_number, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0) return true;
  if (current.sa_handler == SIG_IGN) return false;
  return current.sa_handler != SIG_DFL || ::getpid() != 1;
}

}  // namespace

bool termination_waits() {
  Record& shared = process::record();
  const std::uint64_t state = shared.hold.load(std::memory_order_acquire);
  if (hold_word::pid(state) == ::getpid() && hold_word::signal_number(state) != 0) return true;
  // Every thread may block them (a host of one thread): then the signal
  // waits in the process, not in the record, and so does one for the host's
  // own handler, which runs only once the holds end.
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (const int signal_number : kRemovingSignals) {
    if (sigismember(&pending, signal_number) == 1 && takes_effect(signal_number)) return true;
  }
  return false;
}

int retry_while_held(const std::function<int()>& attempt) {
  for (;;) {
    const int error = attempt();
    if (error != EWOULDBLOCK && error != EINTR) return error;
    if (termination_waits()) return EINTR;
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

RemovedOnTermination::RemovedOnTermination(int folder_fd, std::string_view name) {
  if (name.empty() || name.size() > NAME_MAX) return;
  const Acquired acquired = acquire_handler();
  Record& shared = acquired.shared;
  const pid_t pid = acquired.pid;
  ListedName* slot = nullptr;
  try {
    slot = process::locked(shared, [&] {
      if (ListedName* free = shared.free_names; free != nullptr) {
        shared.free_names = free->next_free;
        return free;
      }
      auto* made = new ListedName;
      made->next = shared.names.load(std::memory_order_relaxed);
      shared.names.store(made, std::memory_order_release);
      return made;
    });
  } catch (...) {
    release_handler(shared);
    throw;
  }
  std::memcpy(slot->storage, name.data(), name.size());
  slot->storage[name.size()] = '\0';
  slot->folder_fd.store(folder_fd, std::memory_order_relaxed);
  slot->pid.store(pid, std::memory_order_relaxed);
  slot->name.store(slot->storage, std::memory_order_release);
  slot_ = slot;
}

RemovedOnTermination& RemovedOnTermination::operator=(RemovedOnTermination&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = std::exchange(other.slot_, nullptr);
  }
  return *this;
}

void RemovedOnTermination::release() {
  if (slot_ == nullptr) return;
  Record& shared = process::record();
  slot_->name.store(nullptr, std::memory_order_release);
  process::locked(shared, [&] {
    slot_->next_free = shared.free_names;
    shared.free_names = slot_;
  });
  slot_ = nullptr;
  release_handler(shared);
}

}  // namespace detail

}  // namespace jtf
