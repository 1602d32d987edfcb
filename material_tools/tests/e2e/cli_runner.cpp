#include "cli_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace kesto::e2e {

std::filesystem::path fixtures_dir() { return KESTO_FIXTURES_DIR; }

namespace {

// Streams go through files rather than pipes: the program may exit without
// reading its input, and nothing can block on a full pipe. Standard output
// goes to `stdout_fd` instead when one is given.
CliRun run_program(const std::vector<std::string>& args, std::string_view input,
                   const std::filesystem::path& working_dir, int stdout_fd, std::size_t address_space = 0) {
  const ScratchDir streams;
  const auto in_path = streams.write("stdin", input);
  const auto out_path = streams.path() / "stdout";
  const auto err_path = streams.path() / "stderr";

  std::vector<std::string> argv_text{KESTO_CLI_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = stdout_fd >= 0 ? stdout_fd : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) ::_exit(127);
    // What a gone reader does to the program is judged as a shell would start it.
    if (stdout_fd >= 0) std::signal(SIGPIPE, SIG_DFL);
    const rlimit limit{address_space, address_space};
    if (address_space > 0 && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  CliRun run;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  if (stdout_fd < 0) run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

}  // namespace

CliRun run_cli(const std::vector<std::string>& args, std::string_view input,
               const std::filesystem::path& working_dir) {
  return run_program(args, input, working_dir, -1);
}

CliRun run_cli_with_stdout(int stdout_fd, const std::vector<std::string>& args) {
  return run_program(args, {}, {}, stdout_fd);
}

CliRun run_cli_within(std::size_t address_space, const std::vector<std::string>& args) {
  return run_program(args, {}, {}, -1, address_space);
}

}  // namespace kesto::e2e
