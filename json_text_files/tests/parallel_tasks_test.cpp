/*
 * Tests the parallel runner, ThreadGroup and the thread policy. Each runner test gives every task
 * index its own atomic counter, so a task run twice or skipped shows up at its index.
 * ThreadStartFailure installs a hook through jtf::detail::set_before_thread_start that throws on a
 * chosen thread start. The hook and SetUp share the starts_before_failure counter, so SetUp must
 * set the counter before the hook can fire. TearDown removes the hook so later tests start threads
 * normally.
 */
#include "json_text_files/parallel_tasks.h"
#include "json_text_files/thread_policy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <system_error>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

TEST(RunTasksInParallel, RunsEveryTaskExactlyOnce) {
  // Zero tasks must call the function no times and throw nothing; every other count is checked
  // task by task.
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{200}}) {
    // Built with a size rather than filled, because atomics cannot be copied; each counter starts
    // at zero.
    std::vector<std::atomic<int>> runs(count);
    jtf::run_tasks_in_parallel(count, [&runs](std::size_t i) { runs[i].fetch_add(1); });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << count;
  }
}

// Two tasks throw, and the one with the lower index, 17, is the one rethrown, whichever of the two
// failed first.
TEST(RunTasksInParallel, AFailingTaskLetsTheOthersFinishAndTheLowestFailureIsThrown) {
  std::atomic<int> finished{0};
  try {
    jtf::run_tasks_in_parallel(64, [&finished](std::size_t i) {
      if (i == 40 || i == 17) throw std::runtime_error("task " + std::to_string(i));
      finished.fetch_add(1);
    });
    FAIL() << "nothing was thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "task 17");
  }
  // 64 tasks minus the two that threw gives 62, so no task was skipped because of a failure.
  EXPECT_EQ(finished.load(), 62);
}

TEST(RunTasksInParallel, ATaskOutOfMemoryIsThrownOnceEveryTaskHasEnded) {
  // A bad_alloc from task 5 must reach the caller, and only after all 32 tasks have run once each.
  std::vector<std::atomic<int>> runs(32);
  EXPECT_THROW(jtf::run_tasks_in_parallel(runs.size(),
                                          [&runs](std::size_t i) {
                                            runs[i].fetch_add(1);
                                            if (i == 5) throw std::bad_alloc();
                                          }),
               std::bad_alloc);
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
}

// A thread that cannot be started, of either kind of failure and at either
// start: the threads already running finish and are joined (a running thread
// destroyed would end the process), and the caller runs what is left.
struct StartFailure {
  // Becomes the first half of the generated test name.
  const char* name;
  // Installed as the before-thread-start hook for the whole test.
  void (*hook)();
};

// How many thread starts the hook lets through before it starts to throw.
std::atomic<int> starts_before_failure{0};

template <class Error>
void fail_start_after_count() {
  // fetch_sub returns the old value: with 0, the first start throws; with 1, the first passes and
  // the second sees 0 and throws. Every later start also throws, because the counter keeps
  // falling.
  if (starts_before_failure.fetch_sub(1) <= 0) {
    // std::system_error has no default constructor, so it gets resource_unavailable_try_again, the
    // code std::thread reports when no thread can be made.
    if constexpr (std::is_same_v<Error, std::system_error>) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    } else {
      throw Error();
    }
  }
}

class ThreadStartFailure : public ::testing::TestWithParam<std::tuple<StartFailure, int>> {
 protected:
  void SetUp() override {
    starts_before_failure = std::get<1>(GetParam());
    jtf::detail::set_before_thread_start(std::get<0>(GetParam()).hook);
  }
  void TearDown() override { jtf::detail::set_before_thread_start(nullptr); }
};

TEST_P(ThreadStartFailure, LeavesTheWorkToTheThreadsRunningAndTheCaller) {
  std::vector<std::atomic<int>> runs(200);
  jtf::run_tasks_in_parallel(runs.size(), [&runs](std::size_t i) { runs[i].fetch_add(1); });
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
}

TEST_P(ThreadStartFailure, AGroupJoinsTheThreadsItStartedWhenItEnds) {
  std::atomic<int> ran{0};
  const std::function<void()> body = [&ran] { ran.fetch_add(1); };
  int started = 0;
  {
    jtf::ThreadGroup group;
    while (started < 4 && group.start(body)) ++started;
  }
  // start returns false instead of throwing, so the loop stops after exactly the 0 or 1 starts the
  // hook allowed.
  EXPECT_EQ(started, std::get<1>(GetParam()));
  // The group was destroyed at the closing brace and joined its threads, so every started body has
  // already counted itself.
  EXPECT_EQ(ran.load(), started);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ThreadStartFailure,
    ::testing::Combine(::testing::Values(StartFailure{"OutOfMemory", &fail_start_after_count<std::bad_alloc>},
                                         StartFailure{"NoThreadLeft", &fail_start_after_count<std::system_error>}),
                       ::testing::Values(0, 1)),
    [](const auto& info) {
      // Gives names such as "OutOfMemory_AtTheFirst" and "NoThreadLeft_AtTheSecond".
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == 0 ? "_AtTheFirst" : "_AtTheSecond");
    });

// Run in both test passes, with and without KESTO_FORCE_FAST_ROADS=1: each
// pass checks the policy against the switch it runs under.
TEST(ThreadPolicy, ThresholdsHoldUnlessFastRoadsAreForced) {
  const char* value = std::getenv("KESTO_FORCE_FAST_ROADS");
  // Only the exact text "1" counts as forced; any other value, or none, does not.
  const bool forced = value != nullptr && std::strcmp(value, "1") == 0;
  EXPECT_EQ(jtf::fast_roads_forced(), forced);
  // A size of 1 against 4096 is worth threads or the fast road only when forced, while 4096
  // against 4096 is worth the fast road either way.
  EXPECT_EQ(jtf::worth_threads(1, 4096), forced);
  EXPECT_EQ(jtf::worth_fast_road(1, 4096), forced);
  EXPECT_TRUE(jtf::worth_fast_road(4096, 4096));
  // Even zero or one item yields one thread, never zero.
  EXPECT_EQ(jtf::thread_count(0), 1u);
  EXPECT_EQ(jtf::thread_count(1), 1u);
  EXPECT_LE(jtf::thread_count(3), 3u);
  if (forced) {
    // Two items get two threads only when forced.
    EXPECT_EQ(jtf::thread_count(2), 2u);
  }
}

}  // namespace
