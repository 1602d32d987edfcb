// A host may load two copies of the plug-in (the same library from two
// folders) and call them from two threads at once. Each copy sets its own
// new-handler for the length of a call; once both are unloaded, the handler
// the process has must be the host's again. The two copies once crossed their
// saves and restores of it: one put back the other's handler, which pointed
// into unmapped code after the unload, and the host's next failed allocation
// crashed there (SIGSEGV).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <new>
#include <ostream>
#include <string>
#include <thread>

#include "json_text_files/in_child.h"
#include "json_text_files/json.h"
#include "json_text_files/sanitizers.h"
#include "test_support.h"

namespace tapeloom_test {
namespace {

using jtf::testing::kUnderAddressSanitizer;

constexpr int kSavesEach = 40;

// The host's own handler, as a host application might set one.
void host_new_handler() { throw std::bad_alloc(); }

struct Case {
  const char* name;
  std::new_handler host_handler;
  // Copy one is unloaded while copy two still saves, round after round.
  bool unload_one_while_two_calls;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class TwoCopies : public ::testing::TestWithParam<Case> {};

TEST_P(TwoCopies, CalledFromTwoThreadsThenUnloadedLeaveTheHostItsHandler) {
  const Case& c = GetParam();
  ScratchDir scratch;
  std::string libraries[2];
  for (int n = 0; n < 2; ++n) {
    const std::filesystem::path folder = scratch / ("copy" + std::to_string(n));
    std::filesystem::create_directories(folder);
    libraries[n] = folder / std::filesystem::path(TAPELOOM_PLUGIN_PATH).filename();
    std::filesystem::copy_file(TAPELOOM_PLUGIN_PATH, libraries[n]);
  }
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
    std::atomic<int> ready{0};
    std::atomic<bool> one_unloaded{false};
    std::string failures[2];
    const auto save_round_after_round = [&](int n) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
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

    // ASan's allocator ends the process on a size this large instead of
    // failing the allocation.
    if (!kUnderAddressSanitizer) {
      try {
        void* memory = ::operator new(SIZE_MAX / 2);
        ::operator delete(memory);
        return "an allocation of half the address space succeeded";
      } catch (const std::bad_alloc&) {
      }
    }
    return std::get_new_handler() == c.host_handler ? "host's handler" : "a handler other than the host's";
  });
  EXPECT_EQ(outcome, "host's handler");
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, TwoCopies,
    ::testing::Values(Case{"NoHostHandler", nullptr, false}, Case{"HostHandler", &host_new_handler, false},
                      Case{"OneUnloadedWhileTwoCalls", &host_new_handler, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tapeloom_test
