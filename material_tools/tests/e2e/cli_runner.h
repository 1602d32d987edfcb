#pragma once
// Runs the built kesto-material-cli the way a user would and captures what it
// leaves on its streams. Shared by every end-to-end test in this folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

std::filesystem::path fixtures_dir();

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

}  // namespace kesto::e2e
