#pragma once
// Independent pieces of one large request, run side by side.

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace jtf {

// Runs task(0) ... task(count - 1), each once, on up to thread_count(count)
// threads at a time, the calling thread among them, and returns when all are
// done. Where no further thread can be started, the calling thread runs the
// rest. An exception a task throws is thrown again here (the one of the
// lowest index) once every task has ended. Tasks must not depend on each other.
void run_tasks_in_parallel(std::size_t count, const std::function<void(std::size_t)>& task);

// Threads started for one call and joined before it returns, however it ends:
// the destructor joins every thread started, so that an exception between a
// start and the join (a later start that fails, a failure of the caller's own
// share) never destroys a running thread.
class ThreadGroup {
 public:
  ThreadGroup() = default;
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;
  ~ThreadGroup() { join(); }

  // Starts `body` on a thread of its own; false when no thread could be
  // started (no thread or no memory left), and `body` is then not run: the
  // caller does its share of the work itself.
  bool start(const std::function<void()>& body) noexcept;
  std::size_t size() const { return threads_.size(); }
  void join() noexcept;

 private:
  std::vector<std::thread> threads_;
};

namespace detail {
// For tests: called before each thread a ThreadGroup starts; what it throws
// stands for a failed start. Null (the default) calls nothing.
void set_before_thread_start(void (*hook)());
}  // namespace detail

}  // namespace jtf
