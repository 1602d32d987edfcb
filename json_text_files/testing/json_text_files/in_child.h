#pragma once
// Test helper: runs a call that could hang on a regression (a read that waits
// on a FIFO) in a child process that an alarm ends, so that the test fails
// instead of hanging.

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

namespace jtf::testing {

inline constexpr const char* kTimedOut = "<timed out>";

// The text that `body` returns in the child, or kTimedOut when it had not
// returned after `seconds`, or "<ended by signal N>". The alarm only turns a
// hang into a failure, so it is minutes: a slow machine (a sanitizer build)
// must never reach it.
inline std::string text_from_child(const std::function<std::string()>& body, unsigned seconds = 300) {
  int ends[2];
  if (::pipe(ends) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child < 0) return "<no fork>";
  if (child == 0) {
    ::close(ends[0]);
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(seconds);
    const std::string text = body();
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t written = ::write(ends[1], text.data() + done, text.size() - done);
      if (written <= 0) ::_exit(1);
      done += static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    return WTERMSIG(status) == SIGALRM ? kTimedOut : "<ended by signal " + std::to_string(WTERMSIG(status)) + ">";
  }
  return text;
}

// What enter_new_pid_namespace says where no PID namespace can be made (the
// test lacks the privilege): the test is then skipped.
inline constexpr const char* kNoPidNamespace = "<no PID namespace>";

// Puts the calling process's children into a new PID namespace, whose first
// process (its pid 1, as a container's program run without an init) is the
// next child it forks: "" once done, kNoPidNamespace, or the error.
inline std::string enter_new_pid_namespace() {
  if (::unshare(CLONE_NEWPID) == 0) return "";
  if (errno == EPERM || errno == EINVAL) return kNoPidNamespace;
  return std::string("unshare: ") + std::strerror(errno);
}

}  // namespace jtf::testing
