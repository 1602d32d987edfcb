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

#include <gtest/gtest.h>

#include "json_text_files/files.h"
#include "json_text_files/in_child.h"
#include "json_text_files/scratch_dir.h"
#include "json_text_files/signalled_child.h"

namespace {

using jtf::testing::ScratchDir;

// Enough forks that, without the reset, some child almost surely finds the
// lock taken (about one in a hundred did on two processors).
constexpr int kChildren = 2000;

TEST(ForkedChild, WritesFilesWhileItsParentsOtherThreadWrites) {
  ScratchDir scratch;
  const std::string replaced = scratch / "replaced.json";
  jtf::testing::write_file(replaced, "{}\n");
  // In a child of the test, whose extra thread and state then go with it.
  const std::string outcome = jtf::testing::text_from_child([&]() -> std::string {
    std::atomic<bool> done{false};
    std::string writer_failure;
    // Replacing a file takes the lock for its hidden name and again for the
    // hold of its rename.
    std::thread writer([&] {
      for (int n = 0; !done.load(); ++n) {
        if (auto written = jtf::write_whole_file(replaced, {"{\"n\": ", std::to_string(n), "}\n"}); !written) {
          writer_failure = written.error();
          return;
        }
      }
    });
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
    writer.join();
    if (!writer_failure.empty()) return "the writer failed: " + writer_failure;
    return failure.empty() ? "every child wrote" : failure;
  });
  EXPECT_EQ(outcome, "every child wrote");
}

}  // namespace
