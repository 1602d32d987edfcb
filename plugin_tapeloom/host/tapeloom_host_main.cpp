// tapeloom-host: loads one Quorvanel plug-in into our host, runs one of its
// commands with a JSON argument object and prints the result.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "host/host.h"
#include "json_text_files/checked_output.h"
#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/text.h"

namespace {

int fail(const std::string& message) {
  std::cerr << "Error: " << message << '\n';
  return 1;
}

// "-" stands for standard input, so that an argument object too large for a
// command line (a long story to save) can still be given.
jtf::Result<std::string, std::string> argument_text(const std::string& args_text) {
  if (args_text != "-") return args_text;
  auto text = jtf::read_open_file_bytes(STDIN_FILENO);
  if (!text) return jtf::make_unexpected("read standard input: " + text.error());
  return text;
}

int run(const std::string& database_path, const std::string& plugin_path, const std::string& command,
        const std::string& args_given, std::ostream& out) {
  auto args_text = argument_text(args_given);
  if (!args_text) return fail(args_text.error());
  auto args = jtf::parse_json(*args_text);
  if (!args) return fail("invalid JSON arguments: " + args.error().display());

  auto host = tapeloom_host::Host::open(tapeloom_host::HostOptions{database_path, true, {}});
  if (!host) return fail(host.error());
  if (auto loaded = (*host)->load_plugin(plugin_path); !loaded) return fail(loaded.error().message);

  auto result = (*host)->run_command(command, *args);
  if (!result) {
    return fail("plug-in error (kind " + std::to_string(result.error().kind) + "): " + result.error().message);
  }
  // The database hands back whatever bytes were stored; what we print is UTF-8
  // JSON all the same. Markup is ASCII, which no replacement swallows, so only
  // the broken runs inside texts change.
  out << jtf::utf8_with_replacements(jtf::write_pretty(*result)) << '\n';
  return 0;
}

// The status, or 1 when the result or the help could not be written out whole.
int finish(jtf::CheckedOutput& out, int status) {
  if (auto written = out.finish(); !written) return fail("write standard output: " + written.error());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit makes a write fail with EFBIG, reported like any other
  // failed write, instead of killing the program part way.
  std::signal(SIGXFSZ, SIG_IGN);
  jtf::CheckedOutput out(STDOUT_FILENO);
  CLI::App app{"Loads a Quorvanel plug-in, runs one of its commands and prints the JSON result.",
               "tapeloom-host"};
  std::string database_path;
  std::string plugin_path;
  std::string command;
  std::string args_text = "{}";
  app.add_option("--db", database_path, "SQLite database file of the host (created when missing)")->required();
  app.add_option("plugin", plugin_path, "Path of the plug-in library (.so)")->required();
  app.add_option("command", command, "Command to run, e.g. tapeloom_list_recents")->required();
  app.add_option("args", args_text, "JSON argument object, or - to read it from standard input")
      ->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help goes out with status 0; every usage error ends with status 2.
    return finish(out, app.exit(error, out.stream(), std::cerr) == 0 ? 0 : 2);
  }
  int status = 1;
  try {
    status = run(database_path, plugin_path, command, args_text, out.stream());
  } catch (const std::exception& error) {
    status = fail(error.what());
  }
  return finish(out, status);
}
