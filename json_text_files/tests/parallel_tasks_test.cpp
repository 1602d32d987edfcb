#include "json_text_files/parallel_tasks.h"
#include "json_text_files/thread_policy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(RunTasksInParallel, RunsEveryTaskExactlyOnce) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{200}}) {
    std::vector<std::atomic<int>> runs(count);
    jtf::run_tasks_in_parallel(count, [&runs](std::size_t i) { runs[i].fetch_add(1); });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << count;
  }
}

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
  EXPECT_EQ(finished.load(), 62);
}

// Run in both test passes, with and without KESTO_FORCE_FAST_ROADS=1: each
// pass checks the policy against the switch it runs under.
TEST(ThreadPolicy, ThresholdsHoldUnlessFastRoadsAreForced) {
  const char* value = std::getenv("KESTO_FORCE_FAST_ROADS");
  const bool forced = value != nullptr && std::strcmp(value, "1") == 0;
  EXPECT_EQ(jtf::fast_roads_forced(), forced);
  EXPECT_EQ(jtf::worth_threads(1, 4096), forced);
  EXPECT_EQ(jtf::worth_fast_road(1, 4096), forced);
  EXPECT_TRUE(jtf::worth_fast_road(4096, 4096));
  EXPECT_EQ(jtf::thread_count(0), 1u);
  EXPECT_EQ(jtf::thread_count(1), 1u);
  EXPECT_LE(jtf::thread_count(3), 3u);
  if (forced) {
    EXPECT_EQ(jtf::thread_count(2), 2u);
  }
}

}  // namespace
