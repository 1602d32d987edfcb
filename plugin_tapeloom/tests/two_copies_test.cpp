// A host may load two copies of the plug-in (the same library from two
// folders, or two versions of it, whose process records differ) and call them from two threads at once. The
// process has one new-handler: once both copies are unloaded it must be the
// host's again, and a failed allocation must reach the host's handler (or
// throw std::bad_alloc when the host has none), never a handler left in a copy.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <latch>
#include <new>
#include <ostream>
#include <string>
#include <thread>

#include "json_text_files/in_child.h"
#include "json_text_files/json.h"
#include "json_text_files/sanitizers.h"
#include "json_text_files/signalled_child.h"
#include "test_support.h"

namespace tapeloom_test {
namespace {

using jtf::testing::kUnderAddressSanitizer;

constexpr int kSavesEach = 40;

// The host's own handler, as a host application might set one.
std::atomic<int> host_handler_calls{0};
void host_new_handler() {
  host_handler_calls.fetch_add(1);
  throw std::bad_alloc();
}

// Whether a file of that path is mapped into this process.
bool mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.ends_with(" " + path)) return true;
  }
  return false;
}

struct Case {
  const char* name;
  std::new_handler host_handler;
  // Copy one is unloaded while copy two still saves, round after round.
  bool unload_one_while_two_calls;
  Builds builds;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class TwoCopies : public ::testing::TestWithParam<Case> {};

TEST_P(TwoCopies, CalledFromTwoThreadsThenUnloadedLeaveTheHostItsHandler) {
  const Case& c = GetParam();
  ScratchDir scratch;
  const auto libraries = two_copies_of_plugin(scratch, c.builds);
  ASSERT_FALSE(libraries[1].empty()) << "no copies of " << TAPELOOM_PLUGIN_PATH;
  // A child process runs the calls, so that a crash is reported, not suffered.
  const std::string outcome = jtf::testing::text_from_child([&]() -> std::string {
    std::set_new_handler(c.host_handler);
    std::unique_ptr<tapeloom_host::Host> hosts[2];
    for (int n = 0; n < 2; ++n) {
      auto host = tapeloom_host::Host::open({scratch / ("host" + std::to_string(n) + ".sqlite"), false, {}});
      if (!host) return "open host " + std::to_string(n) + ": " + host.error();
      if (auto loaded = (*host)->load_plugin(libraries[n]); !loaded) {
        return "load copy " + std::to_string(n) + ": " + loaded.error().message;
      }
      hosts[n] = std::move(*host);
    }
    // Both threads start saving together.
    std::latch start(2);
    std::atomic<bool> one_unloaded{false};
    std::string failures[2];
    const auto save_round_after_round = [&](int n) {
      start.arrive_and_wait();
      const bool until_one_unloaded = c.unload_one_while_two_calls && n == 1;
      for (int round = 0; round < kSavesEach || (until_one_unloaded && !one_unloaded.load()); ++round) {
        const Json args{{"path", scratch / ("story" + std::to_string(n) + ".replay")},
                        {"story", Json{{"id", "s"}, {"steps", {{{"content", "round " + std::to_string(round)}}}}}}};
        if (auto saved = hosts[n]->run_command("tapeloom_save_story", args); !saved) {
          failures[n] = "save " + std::to_string(n) + ": " + saved.error().message;
          return;
        }
      }
    };
    std::thread two(save_round_after_round, 1);
    save_round_after_round(0);
    if (c.unload_one_while_two_calls) {
      hosts[0].reset();
      one_unloaded.store(true);
    }
    two.join();
    hosts[0].reset();
    hosts[1].reset();
    if (!failures[0].empty() || !failures[1].empty()) return failures[0] + failures[1];
    if (std::get_new_handler() != c.host_handler) return "a handler other than the host's";
    // A fork runs the fork handlers of every copy still loaded: none of an
    // unloaded copy's may be left.
    if (const pid_t worker = ::fork(); worker == 0) {
      ::_exit(0);
    } else if (worker < 0 || jtf::testing::status_at_end(worker) != 0) {
      return "a fork after the unload failed";
    }
    // ASan's allocator ends the process on a size this large instead of
    // failing the allocation.
    if (!kUnderAddressSanitizer) {
      try {
        void* memory = ::operator new(SIZE_MAX / 2);
        ::operator delete(memory);
        return "an allocation of half the address space succeeded";
      } catch (const std::bad_alloc&) {
      }
      if ((c.host_handler != nullptr) != (host_handler_calls.load() > 0)) return "the host's handler was not asked";
    }
    // The copy loaded first serves the process and stays; the other is gone.
    if (!mapped(libraries[0]) || mapped(libraries[1])) return "the wrong copies stayed loaded";
    return "host's handler";
  });
  EXPECT_EQ(outcome, "host's handler");
}

INSTANTIATE_TEST_SUITE_P(Handlers, TwoCopies,
                         ::testing::Values(Case{"NoHostHandler", nullptr, false, Builds::kSame},
                                           Case{"HostHandler", &host_new_handler, false, Builds::kSame},
                                           Case{"OneUnloadedWhileTwoCalls", &host_new_handler, true, Builds::kSame},
                                           Case{"NextRecordFirstNoHostHandler", nullptr, false, Builds::kNextRecordFirst},
                                           Case{"NextRecordFirstHostHandler", &host_new_handler, false,
                                                Builds::kNextRecordFirst},
                                           Case{"NextRecordFirstOneUnloadedWhileTwoCalls", &host_new_handler, true,
                                                Builds::kNextRecordFirst},
                                           Case{"NextRecordSecondNoHostHandler", nullptr, false,
                                                Builds::kNextRecordSecond},
                                           Case{"NextRecordSecondHostHandler", &host_new_handler, false,
                                                Builds::kNextRecordSecond},
                                           Case{"NextRecordSecondOneUnloadedWhileTwoCalls", &host_new_handler, true,
                                                Builds::kNextRecordSecond}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tapeloom_test
