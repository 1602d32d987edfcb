// Running out of memory is an error like any other: at whatever point an
// allocation fails, the program ends with "Error: ..." and status 1 and has
// written nothing to standard output, or it succeeds with the whole result;
// it never ends by a signal (std::terminate while unwinding, an abort).

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "json_text_files/json.h"
#include "json_text_files/sanitizers.h"

namespace kesto::e2e {
namespace {

using jtf::Json;
using jtf::testing::kUnderAddressSanitizer;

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
