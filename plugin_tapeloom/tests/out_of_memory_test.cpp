// A command that runs out of memory returns the plug-in's out-of-memory error
// ({9, "out of memory"}) and leaves the host running: it never ends the
// process in std::terminate, and the new-handler it sets for the call is the
// host's again afterwards.

#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <new>
#include <string>
#include <string_view>

#include "json_text_files/in_child.h"
#include "json_text_files/json.h"
#include "json_text_files/sanitizers.h"
#include "test_support.h"

namespace tapeloom_test {
namespace {

using jtf::testing::kUnderAddressSanitizer;

// The host's own handler, as a host application might set one.
void host_new_handler() { throw std::bad_alloc(); }

std::size_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A story of many steps, each a few hundred bytes: tens of megabytes in all.
Json large_story() {
  Json steps = Json::array();
  for (int n = 1; n <= 60000; ++n) {
    Json step{{"id", "s" + std::to_string(n)},
              {"type", n % 3 ? "edit" : "prompt"},
              {"content", "Step " + std::to_string(n) + ": " + std::string(400, 'x')}};
    if (n % 4 == 0) step["contentBefore"] = std::string(250, 'y');
    steps.push_back(std::move(step));
  }
  return Json{{"title", "Large story"}, {"id", "large"}, {"steps", std::move(steps)}};
}

// In a child process: saves the story with `headroom` bytes of address space
// left beyond what the host already uses, and describes how it ended.
std::string save_within(const ScratchDir& scratch, const Json& args, std::size_t headroom) {
  return jtf::testing::text_from_child([&]() -> std::string {
    auto host = loaded_host(scratch);
    if (!host) return "no host";
    std::set_new_handler(&host_new_handler);
    // Only the soft limit, so that the child can lift it again to report.
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = address_space_in_use() + headroom;
    ::setrlimit(RLIMIT_AS, &limit);
    std::string outcome;
    try {
      auto result = host->run_command("tapeloom_save_story", args);
      limit.rlim_cur = unlimited;
      ::setrlimit(RLIMIT_AS, &limit);
      outcome = result ? "saved" : std::to_string(result.error().kind) + " " + result.error().message;
    } catch (const std::bad_alloc&) {
      // Our host ran out before or after the call, outside the plug-in.
      limit.rlim_cur = unlimited;
      ::setrlimit(RLIMIT_AS, &limit);
      outcome = "host out of memory";
    }
    const bool handler_kept = std::get_new_handler() == &host_new_handler;
    return (handler_kept ? "handler kept: " : "handler replaced: ") + outcome;
  });
}

TEST(OutOfMemory, ASaveThatRunsOutReturnsTheOutOfMemoryErrorAndLeavesTheHostItsHandler) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's allocator ends the process when memory runs out";
  const ScratchDir scratch;
  const Json args{{"path", scratch / "large.replay"}, {"story", large_story()}};
  bool ran_out = false;
  bool saved = false;
  for (std::size_t headroom = std::size_t{8} << 20; headroom <= (std::size_t{4} << 30) && !saved;
       headroom += headroom / 4) {
    std::string outcome = save_within(scratch, args, headroom);
    SCOPED_TRACE("headroom " + std::to_string(headroom >> 20) + " MiB");
    ASSERT_TRUE(outcome.starts_with("handler kept: ")) << outcome;
    outcome.erase(0, std::string_view("handler kept: ").size());
    if (outcome == "saved") {
      saved = true;
    } else if (outcome == "9 out of memory") {
      ran_out = true;
    } else {
      // Another failure of the save under the limit is an error too; an abort
      // or a lost handler is not.
      EXPECT_TRUE(outcome.starts_with("9 ") || outcome == "host out of memory") << outcome;
    }
  }
  EXPECT_TRUE(ran_out);
  EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace tapeloom_test
