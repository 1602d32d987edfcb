// File names removed when a signal from a terminal, a session or kill(1)
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM) ends the program.

#include "files_internal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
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
std::mutex g_slots_mutex;        // guards the list's growth and g_free_slots
std::vector<Slot*>* g_free_slots = nullptr;

// A closed terminal (SIGHUP) and the quit key (SIGQUIT) end a program as surely
// as the interrupt key or kill(1) do, and must not leave its temporaries either.
constexpr int kRemovingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void remove_listed_names(int signal_number) {
  for (Slot* slot = g_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
    const char* name = slot->name.load(std::memory_order_acquire);
    if (name != nullptr) ::unlinkat(slot->folder_fd.load(std::memory_order_relaxed), name, 0);
  }
  // The program then ends of the signal, as it would have without us.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_removal_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal_number : kRemovingSignals) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction ours {};
      ours.sa_handler = remove_listed_names;
      sigfillset(&ours.sa_mask);
      ::sigaction(signal_number, &ours, nullptr);
    }
  });
}

// Unloading the plug-in, or ending the program, takes the handler and the free
// slots with it: a handler left in unmapped code would crash the host at its
// next such signal, and slots nothing can reach any more would be lost memory.
struct SlotsCleanup {
  SlotsCleanup() = default;
  SlotsCleanup(const SlotsCleanup&) = delete;
  SlotsCleanup& operator=(const SlotsCleanup&) = delete;
  ~SlotsCleanup() {
    for (const int signal_number : kRemovingSignals) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
          current.sa_handler == remove_listed_names) {
        ::signal(signal_number, SIG_DFL);
      }
    }
    const std::lock_guard lock(g_slots_mutex);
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

RemovedOnTermination::RemovedOnTermination(int folder_fd, std::string_view name) {
  if (name.empty() || name.size() > NAME_MAX) return;
  install_removal_handler();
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
  const std::lock_guard lock(g_slots_mutex);
  // Made on first use, and made again should a name be released after the
  // library's clean-up has run.
  if (g_free_slots == nullptr) g_free_slots = new std::vector<Slot*>;
  g_free_slots->push_back(slot_);
  slot_ = nullptr;
}


}  // namespace jtf
