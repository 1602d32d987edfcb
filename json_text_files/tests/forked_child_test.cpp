// A program (or a plug-in's host) may fork a worker, without exec, while
// another of its threads writes files: the worker must be able to write
// files too. The state that writes share is the process's, behind one lock;
// a fork while another thread holds it must not leave the child a lock that
// nobody will ever let go.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/files.h"
#include "json_text_files/in_child.h"
#include "json_text_files/sanitizers.h"
#include "json_text_files/scratch_dir.h"
#include "json_text_files/signalled_child.h"

namespace {

using jtf::testing::ScratchDir;

// Threads that write while the children are forked, and enough forks that,
// without the reset, some child almost surely finds the lock taken.
constexpr int kWriters = 3;
constexpr int kChildren = 400;

TEST(ForkedChild, WritesFilesWhileItsParentsOtherThreadWrites) {
  if (jtf::testing::kUnderAddressSanitizer) {
    // Its allocator takes a lock of its own that it does not let go across a
    // fork: a child may find that one taken, whatever this library does.
    GTEST_SKIP() << "AddressSanitizer's allocator can leave a forked child a lock taken";
  }
  ScratchDir scratch;
  std::vector<std::string> replaced;
  for (int n = 0; n < kWriters; ++n) {
    replaced.push_back(scratch / ("replaced" + std::to_string(n) + ".json"));
    jtf::testing::write_file(replaced.back(), "{}\n");
  }
  // In a child of the test, whose extra thread and state then go with it.
  const std::string outcome = jtf::testing::text_from_child([&]() -> std::string {
    std::atomic<bool> done{false};
    std::string writer_failures[kWriters];
    // Replacing a file takes the lock for its hidden name and again for the
    // hold of its rename.
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        for (int n = 0; !done.load(); ++n) {
          auto written = jtf::write_whole_file(replaced[w], {"{\"n\": ", std::to_string(n), "}\n"});
          if (!written) {
            writer_failures[w] = written.error();
            return;
          }
        }
      });
    }
    std::string failure;
    for (int k = 0; k < kChildren && failure.empty(); ++k) {
      const pid_t child = ::fork();
      if (child < 0) {
        failure = "no fork";
        break;
      }
      if (child == 0) {
        // A child that hangs is ended by the alarm, and so reported.
        ::alarm(60);
        const std::string own = scratch / ("child" + std::to_string(k % 8) + ".json");
        ::_exit(jtf::write_whole_file(own, {"{}\n"}) ? 0 : 1);
      }
      const int status = jtf::testing::status_at_end(child);
      if (status == 128 + SIGALRM) failure = "child " + std::to_string(k) + " hung";
      else if (status != 0) failure = "child " + std::to_string(k) + " ended with " + std::to_string(status);
    }
    done.store(true);
    for (std::thread& writer : writers) writer.join();
    for (const std::string& writer_failure : writer_failures) {
      if (!writer_failure.empty()) return "a writer failed: " + writer_failure;
    }
    return failure.empty() ? "every child wrote" : failure;
  });
  EXPECT_EQ(outcome, "every child wrote");
}

}  // namespace
