#pragma once
// Shared helpers of the plug-in tests: a host with the real plug-in library
// loaded, on a database in the test's scratch folder.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "host/host.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/parse_for_test.h"
#include "json_text_files/scratch_dir.h"

namespace tapeloom_test {

using jtf::Json;

inline const std::filesystem::path kFixtures = TAPELOOM_FIXTURES_DIR;

using jtf::testing::parse_or_fail;
using jtf::testing::read_file;
using jtf::testing::ScratchDir;
using jtf::testing::write_file;


// A host on a database file in `scratch`, with the plug-in loaded.
std::unique_ptr<tapeloom_host::Host> loaded_host(const ScratchDir& scratch, tapeloom_host::FailurePlan failures = {});
std::unique_ptr<tapeloom_host::Host> open_host(const ScratchDir& scratch, tapeloom_host::FailurePlan failures = {});

// The command's value; fails the test on an error.
Json run_ok(tapeloom_host::Host& host, std::string_view command, const Json& args);
// The command's error; fails the test on a value.
qvabi::PluginError run_error(tapeloom_host::Host& host, std::string_view command, const Json& args);

// Two copies of the plug-in library in folders of their own under `scratch`
// (their paths, empty on failure), as a host that loads it from two places
// has them: both of this build, or one of them (the first or the second) as
// a later version would build it, with the next version of the process
// record.
enum class Builds { kSame, kNextRecordFirst, kNextRecordSecond };
std::array<std::string, 2> two_copies_of_plugin(const ScratchDir& scratch, Builds builds);

// Rows of the recents table, ordered by id, straight from SQLite.
Json recents_rows(const ScratchDir& scratch);

// A test whose own scratch folder and loaded host are ready.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override { host = loaded_host(scratch); }
  Json run(std::string_view command, const Json& args) { return run_ok(*host, command, args); }
  qvabi::PluginError fail(std::string_view command, const Json& args) { return run_error(*host, command, args); }

  ScratchDir scratch;
  std::unique_ptr<tapeloom_host::Host> host;
};

}  // namespace tapeloom_test
