#include "json_text_files/parallel_tasks.h"

#include <atomic>
#include <exception>

#include "json_text_files/thread_policy.h"

namespace jtf {

namespace {
std::atomic<void (*)()> before_thread_start{nullptr};
}  // namespace

void detail::set_before_thread_start(void (*hook)()) { before_thread_start.store(hook); }

bool ThreadGroup::start(const std::function<void()>& body) noexcept {
  // Any failure to start (std::system_error when the system has no thread
  // left, std::bad_alloc for the thread's state or the vector's room) is a
  // thread fewer, never an exception that would unwind past running threads.
  try {
    if (threads_.size() == threads_.capacity()) threads_.reserve(threads_.empty() ? 8 : 2 * threads_.size());
    if (const auto hook = before_thread_start.load()) hook();
    threads_.emplace_back(body);
    return true;
  } catch (...) {
    return false;
  }
}

void ThreadGroup::join() noexcept {
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void run_tasks_in_parallel(std::size_t count, const std::function<void(std::size_t)>& task) {
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        task(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };

  const std::function<void()> share = work;
  {
    ThreadGroup threads;
    const std::size_t helpers = count > 0 ? thread_count(count) - 1 : 0;
    for (std::size_t i = 0; i < helpers; ++i) {
      if (!threads.start(share)) break;  // the threads already started and this one share the work
    }
    share();
  }

  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace jtf
