#pragma once
// Runs the built kesto-material-cli the way a user would and captures what it
// leaves on its streams. Shared by every end-to-end test in this folder.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/parse_for_test.h"
#include "json_text_files/scratch_dir.h"

namespace kesto::e2e {

struct CliRun {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// Standard input holds exactly `input` (never a terminal); the program runs
// in `working_dir` when one is given.
CliRun run_cli(const std::vector<std::string>& args, std::string_view input = {},
               const std::filesystem::path& working_dir = {});

// As run_cli, with standard output on `stdout_fd` (/dev/full, a pipe whose
// reader is gone); `out` stays empty.
CliRun run_cli_with_stdout(int stdout_fd, const std::vector<std::string>& args);

// As run_cli with empty input, the program's address space limited to
// `address_space` bytes, as `ulimit -v` limits it.
CliRun run_cli_within(std::size_t address_space, const std::vector<std::string>& args);

std::filesystem::path fixtures_dir();

// Parsing, scratch folders and whole-file reads come from the shared test kit.
using jtf::testing::parse_or_fail;
using jtf::testing::read_file;
using jtf::testing::ScratchDir;

}  // namespace kesto::e2e
