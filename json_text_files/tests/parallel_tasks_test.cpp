#include "json_text_files/parallel_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
