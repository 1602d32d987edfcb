/*
 * Decides whether a job is large enough for worker threads or for a fast road, and how many
 * threads to use. The core count and the environment override are each computed once, in
 * function-local statics, and then reused. With KESTO_FORCE_FAST_ROADS set to exactly 1, both
 * checks always say yes and the thread cap is at least two.
 */
#include "json_text_files/thread_policy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace jtf {

namespace {

std::size_t cores() {
  // hardware_concurrency returns 0 when the count is unknown, so the count is kept at 1 or more.
  static const std::size_t count = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return count;
}

}  // namespace

bool fast_roads_forced() {
  static const bool forced = [] {
    const char* value = std::getenv("KESTO_FORCE_FAST_ROADS");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return forced;
}

bool worth_threads(std::size_t work, std::size_t minimum_work) {
  return fast_roads_forced() || (work >= minimum_work && cores() >= 2);
}

bool worth_fast_road(std::size_t work, std::size_t minimum_work) {
  return fast_roads_forced() || work >= minimum_work;
}

// The result lies between 1 and the cap: 10 tasks on 4 cores give 4, and 0 tasks give 1.
std::size_t thread_count(std::size_t tasks) {
  const std::size_t cap = fast_roads_forced() ? std::max<std::size_t>(cores(), 2) : cores();
  return std::max<std::size_t>(1, std::min(tasks, cap));
}

}  // namespace jtf
