#pragma once
// Test helpers for a write that a signal interrupts: a forked child to send
// the signal to (with or without a second thread that blocks nothing, as a
// real host has), a wait for the write's first step seen through inotify, and
// what to look at once the child has ended.

#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/unique_fd.h"

namespace jtf::testing {

// Whether `signal_number` is at its default action (SIG_DFL) in this process.
// A test run under nohup, from a shell that ignores a signal, or by a runner
// with a handler of its own leaves nothing to test for that signal: the file
// layer leaves such a signal alone.
inline bool at_default_action(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_DFL;
}

// The names in `folder`, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The hidden names in `folder` (a temporary or a copy of old bytes), sorted.
inline std::vector<std::string> hidden_names_in(const std::filesystem::path& folder) {
  std::vector<std::string> hidden;
  for (std::string& name : names_in(folder)) {
    if (name.starts_with('.')) hidden.push_back(std::move(name));
  }
  return hidden;
}

// A wait status as a shell reports it: 128 + N for a child ended by signal N,
// else the child's exit code.
inline int shell_status(int wait_status) {
  return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
}

// Waits for `child` to end; its shell_status, or -1 when it cannot be waited for.
inline int status_at_end(pid_t child) {
  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == child ? shell_status(status) : -1;
}

// Waits for `child` to end, as status_at_end does, but for minutes at the
// most: a child that had not ended by then (a hang, turned into a failure) is
// killed, and the status is -1.
inline int status_within_minutes(pid_t child, unsigned seconds = 180) {
  for (unsigned waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 10) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return shell_status(status);
    if (ended < 0 && errno != EINTR) return -1;
    ::usleep(10'000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// Whether a child has a second thread beside the one that runs its body.
enum class SecondThread : bool { none, idle };

// The exit code of a child whose second thread could not be started, or whose
// body threw.
inline constexpr int kChildNotSetUp = 100;

// The alarm that turns a hung child into a failure: minutes, so that a slow
// machine (a sanitizer build) never reaches it.
inline constexpr unsigned kChildAlarmSeconds = 300;

namespace detail {

// In a child of start_child: its idle thread, when it has one.
inline std::optional<pthread_t> g_idle_thread;

inline void* idle(void*) {
  for (;;) ::pause();
}

}  // namespace detail

// Forks a child that runs `body`, then ends with 0; it may end sooner of a
// signal or by _exit. In the child a signal that dumps core (SIGQUIT) leaves
// no core file, and an alarm ends it after `alarm_seconds`. With
// SecondThread::idle, a second thread that blocks no signal and only waits is
// started before `body`: while the body's thread blocks a signal sent to the
// whole process, the kernel hands it to that thread, as it would in a host
// with threads of its own. Returns the child's id (negative when fork failed).
inline pid_t start_child(SecondThread second_thread, const std::function<void()>& body,
                         unsigned alarm_seconds = kChildAlarmSeconds) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const struct rlimit no_core {0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  std::signal(SIGALRM, SIG_DFL);
  ::alarm(alarm_seconds);
  if (second_thread == SecondThread::idle) {
    // A thread starts with its creator's mask: it is emptied for the creation,
    // so that the new thread blocks nothing from its first instruction.
    sigset_t nothing;
    sigset_t before;
    sigemptyset(&nothing);
    ::pthread_sigmask(SIG_SETMASK, &nothing, &before);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, nullptr, detail::idle, nullptr) == 0;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) ::_exit(kChildNotSetUp);
    detail::g_idle_thread = thread;
  }
  try {
    body();
  } catch (...) {
    ::_exit(kChildNotSetUp);
  }
  ::_exit(0);
}

// In a child of start_child with SecondThread::idle: sends `signal_number` to
// its idle thread, as the kernel hands one sent from outside while the other
// threads block it, and returns at once (the handler runs on that thread).
// False in a child without one.
inline bool signal_the_idle_thread(int signal_number) {
  return detail::g_idle_thread && ::pthread_kill(*detail::g_idle_thread, signal_number) == 0;
}

// The events of one folder seen through inotify, from the moment the object is
// made: made before the child starts, it misses none of the child's steps.
class FolderEvents {
 public:
  // Whether an event (its inotify mask, and its name: "" for the folder
  // itself) is the one waited for.
  using Test = std::function<bool(std::uint32_t mask, std::string_view name)>;

  // Watches `folder` for the events in `mask` (IN_MOVED_TO, IN_CREATE, ...).
  FolderEvents(const std::filesystem::path& folder, std::uint32_t mask)
      : watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    watching_ = watch_.get() >= 0 && ::inotify_add_watch(watch_.get(), folder.c_str(), mask) >= 0;
  }

  bool watching() const { return watching_; }

  // Waits until an event that passes `test` (any event when `test` is empty)
  // has come; false when none came within `seconds`, or nothing is watched.
  // The wait only turns a hang into a failure: minutes.
  bool wait_for(const Test& test = {}, unsigned seconds = kChildAlarmSeconds) {
    if (!watching_) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    alignas(inotify_event) char events[64 * 1024];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{watch_.get(), POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
      if (polled < 0 && errno == EINTR) continue;
      if (polled != 1) return false;
      const ssize_t got = ::read(watch_.get(), events, sizeof events);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return false;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
        if (!test || test(event->mask, name)) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  jtf::UniqueFd watch_;
  bool watching_ = false;
};

}  // namespace jtf::testing
