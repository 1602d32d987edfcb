// Running out of memory is an error like any other: at whatever point an
// allocation fails, the program ends with "Error: ..." and status 1 and has
// written nothing to standard output, or it succeeds with the whole result;
// it never ends by a signal (std::terminate while unwinding, an abort).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "json_text_files/json.h"

namespace kesto::e2e {
namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(UNDER_ADDRESS_SANITIZER)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

using jtf::Json;

// run_cli with the program's address space limited to `limit` bytes, the way
// `ulimit -v` limits it.
CliRun run_cli_within(std::size_t limit, const std::vector<std::string>& args) {
  const ScratchDir streams;
  const auto out_path = streams.path() / "stdout";
  const auto err_path = streams.path() / "stderr";
  std::vector<std::string> argv_text{KESTO_CLI_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit address_space{limit, limit};
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    if (::setrlimit(RLIMIT_AS, &address_space) != 0) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  CliRun run;
  if (child < 0) return run;
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

// A package of many parameters: its result is several times its size and is
// made in many allocations, so that a limit can fail it at any stage (reading,
// mapping, converting, writing the text).
std::filesystem::path write_large_package(const ScratchDir& scratch) {
  Json package = parse_or_fail(read_file(fixtures_dir() / "surface_package" / "rock.msfc"));
  Json& parameters = package["parameter_table"];
  parameters = Json::array();
  for (int i = 0; i < 60000; ++i) {
    parameters.push_back(Json{{"name", "P" + std::to_string(i)},
                              {"ui_label", "Parameter " + std::to_string(i)},
                              {"type", i % 2 ? "Float" : "Color"},
                              {"default", i % 2 ? Json(0.5) : Json::array({1.0, 0.5, 0.25, 1.0})}});
  }
  return scratch.write("large.msfc", jtf::write_compact(package));
}

TEST(OutOfMemory, EveryLimitEndsInTheWholeResultOrAnErrorWithNothingOnStandardOutput) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's allocator ends the process when memory runs out";
  const ScratchDir scratch;
  const std::vector<std::string> args{
      "invoke", "material_load_surface_package", "--args-json",
      jtf::write_compact(Json{{"package_path", write_large_package(scratch).string()}})};
  const CliRun unlimited = run_cli(args);
  ASSERT_EQ(unlimited.status, 0) << unlimited.err;

  bool ran_out = false;
  bool succeeded = false;
  // From a limit too tight to read the package up to one that fits, in steps
  // small enough to fail it at several stages on the way.
  for (std::size_t limit = std::size_t{32} << 20; limit <= (std::size_t{4} << 30) && !succeeded;
       limit += limit / 4) {
    const CliRun run = run_cli_within(limit, args);
    SCOPED_TRACE("address space limit " + std::to_string(limit >> 20) + " MiB");
    ASSERT_EQ(run.signal, 0) << run.err;
    if (run.status == 0) {
      succeeded = true;
      EXPECT_TRUE(run.out == unlimited.out) << "the result differs from the unlimited run's";
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out.size(), 0u);
    EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
    if (run.err == "Error: out of memory\n") ran_out = true;
  }
  EXPECT_TRUE(ran_out);
  EXPECT_TRUE(succeeded);
}

}  // namespace
}  // namespace kesto::e2e
