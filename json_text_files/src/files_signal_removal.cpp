// File names removed when a signal from a terminal, a session or kill(1)
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM) ends the program, and the holds that make
// such a signal wait until a step that must not stop half way is done.

#include "files_internal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace jtf {

namespace {

// The handler only walks the list: slots are never freed, only reused, and a
// slot's name is published or withdrawn with one atomic store.
using Slot = RemovedOnTermination::Slot;

}  // namespace

struct RemovedOnTermination::Slot {
  std::atomic<int> folder_fd{-1};
  std::atomic<const char*> name{nullptr};
  char storage[NAME_MAX + 1] = {};
  Slot* next = nullptr;
};

namespace {

std::atomic<Slot*> g_slots{nullptr};
// Guards the list's growth, g_free_slots and the handler's installation.
std::mutex g_slots_mutex;
std::vector<Slot*>* g_free_slots = nullptr;

// A closed terminal (SIGHUP) and the quit key (SIGQUIT) end a program as surely
// as the interrupt key or kill(1) do, and must not leave its temporaries either.
constexpr int kRemovingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr std::size_t kSignalCount = std::size(kRemovingSignals);

// The holds active in the whole process and the signal that came during them,
// in one word so that the handler (on any thread) and the end of the last hold
// agree on who raises it: the count above kHoldUnit, the signal below.
constexpr unsigned kSignalMask = 0xff;
constexpr unsigned kHoldUnit = 0x100;
static_assert(SIGTERM < kHoldUnit && SIGHUP < kHoldUnit && SIGINT < kHoldUnit && SIGQUIT < kHoldUnit);
std::atomic<unsigned> g_hold_state{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the handler must not take a lock");

// Whoever holds a listed name or a hold; the handler is installed while there
// is one, and the dispositions it replaced are put back after the last.
int g_handler_users = 0;
bool g_replaced[kSignalCount] = {};

// Removes the listed names and ends the program of the signal, as it would
// have ended without us (a core where the signal dumps one).
void end_of_signal(int signal_number) {
  for (Slot* slot = g_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
    const char* name = slot->name.load(std::memory_order_acquire);
    if (name != nullptr) ::unlinkat(slot->folder_fd.load(std::memory_order_relaxed), name, 0);
  }
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
}

void on_termination_signal(int signal_number) {
  const int saved_errno = errno;
  unsigned state = g_hold_state.load(std::memory_order_acquire);
  while (state >= kHoldUnit) {
    // The first signal held is the one raised; later ones add nothing.
    const unsigned recorded = (state & kSignalMask) != 0 ? state : state | static_cast<unsigned>(signal_number);
    if (g_hold_state.compare_exchange_weak(state, recorded, std::memory_order_acq_rel)) {
      errno = saved_errno;
      return;
    }
  }
  end_of_signal(signal_number);
  errno = saved_errno;
}

bool ours_is_installed(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == on_termination_signal;
}

// Puts the default action back where our handler still stands (a host that
// set a handler of its own meanwhile keeps it). Called with g_slots_mutex held.
void put_back_dispositions() {
  for (std::size_t k = 0; k < kSignalCount; ++k) {
    if (!std::exchange(g_replaced[k], false)) continue;
    if (ours_is_installed(kRemovingSignals[k])) ::signal(kRemovingSignals[k], SIG_DFL);
  }
}

// Installs the handler for each signal the program left at its default
// action; a host's own handler, or a signal it ignores, is left alone.
void acquire_handler() {
  const std::lock_guard lock(g_slots_mutex);
  if (g_handler_users++ > 0) return;
  for (std::size_t k = 0; k < kSignalCount; ++k) {
    struct sigaction current {};
    if (::sigaction(kRemovingSignals[k], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction ours {};
    ours.sa_handler = on_termination_signal;
    // A signal only recorded must not cut short the system calls of the
    // host's other threads.
    ours.sa_flags = SA_RESTART;
    sigfillset(&ours.sa_mask);
    if (::sigaction(kRemovingSignals[k], &ours, nullptr) == 0) g_replaced[k] = true;
  }
}

void release_handler() {
  const std::lock_guard lock(g_slots_mutex);
  if (g_handler_users > 0 && --g_handler_users == 0) put_back_dispositions();
}

// Unloading the plug-in, or ending the program, takes the handler and the free
// slots with it: a handler left in unmapped code would crash the host at its
// next such signal, and slots nothing can reach any more would be lost memory.
struct SlotsCleanup {
  SlotsCleanup() = default;
  SlotsCleanup(const SlotsCleanup&) = delete;
  SlotsCleanup& operator=(const SlotsCleanup&) = delete;
  ~SlotsCleanup() {
    const std::lock_guard lock(g_slots_mutex);
    put_back_dispositions();
    Slot* slot = g_slots.exchange(nullptr, std::memory_order_acq_rel);
    while (slot != nullptr) {
      Slot* next = slot->next;
      // A slot still naming a file belongs to a write under way; it is left alone.
      if (slot->name.load(std::memory_order_acquire) == nullptr) delete slot;
      slot = next;
    }
    delete g_free_slots;
    g_free_slots = nullptr;
  }
};
SlotsCleanup g_slots_cleanup;

}  // namespace

namespace detail {

TerminationHeld::TerminationHeld() {
  acquire_handler();
  g_hold_state.fetch_add(kHoldUnit, std::memory_order_acq_rel);
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : kRemovingSignals) sigaddset(&held, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

TerminationHeld::~TerminationHeld() {
  unsigned state = g_hold_state.load(std::memory_order_acquire);
  unsigned taken = 0;
  for (;;) {
    unsigned next = state - kHoldUnit;
    taken = next < kHoldUnit ? next & kSignalMask : 0;
    if (taken != 0) next &= ~kSignalMask;
    if (g_hold_state.compare_exchange_weak(state, next, std::memory_order_acq_rel)) break;
  }
  // A signal another thread took while the step ran; a signal sent to this
  // thread comes through with the mask, to the handler still installed.
  if (taken != 0) end_of_signal(static_cast<int>(taken));
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  release_handler();
}

}  // namespace detail

RemovedOnTermination::RemovedOnTermination(int folder_fd, std::string_view name) {
  if (name.empty() || name.size() > NAME_MAX) return;
  acquire_handler();
  Slot* slot = nullptr;
  {
    const std::lock_guard lock(g_slots_mutex);
    if (g_free_slots != nullptr && !g_free_slots->empty()) {
      slot = g_free_slots->back();
      g_free_slots->pop_back();
    } else {
      slot = new Slot;
      slot->next = g_slots.load(std::memory_order_relaxed);
      g_slots.store(slot, std::memory_order_release);
    }
  }
  std::memcpy(slot->storage, name.data(), name.size());
  slot->storage[name.size()] = '\0';
  slot->folder_fd.store(folder_fd, std::memory_order_relaxed);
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
  slot_->name.store(nullptr, std::memory_order_release);
  {
    const std::lock_guard lock(g_slots_mutex);
    // Made on first use, and made again should a name be released after the
    // library's clean-up has run.
    if (g_free_slots == nullptr) g_free_slots = new std::vector<Slot*>;
    g_free_slots->push_back(slot_);
    slot_ = nullptr;
  }
  release_handler();
}

}  // namespace jtf
