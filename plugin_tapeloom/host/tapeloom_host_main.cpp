// tapeloom-host: loads one Quorvanel plug-in into our host, runs one of its
// commands with a JSON argument object and prints the result.

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "host/host.h"
#include "json_text_files/json.h"

namespace {

int fail(const std::string& message) {
  std::cerr << "Error: " << message << '\n';
  return 1;
}

int run(const std::string& database_path, const std::string& plugin_path, const std::string& command,
        const std::string& args_text) {
  auto args = jtf::parse_json(args_text);
  if (!args) return fail("invalid JSON arguments: " + args.error().display());

  auto host = tapeloom_host::Host::open(tapeloom_host::HostOptions{database_path, true, {}});
  if (!host) return fail(host.error());
  if (auto loaded = (*host)->load_plugin(plugin_path); !loaded) return fail(loaded.error().message);

  auto result = (*host)->run_command(command, *args);
  if (!result) {
    return fail("plug-in error (kind " + std::to_string(result.error().kind) + "): " + result.error().message);
  }
  std::cout << jtf::write_pretty(*result) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit makes a write fail with EFBIG, reported like any other
  // failed write, instead of killing the program part way.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"Loads a Quorvanel plug-in, runs one of its commands and prints the JSON result.",
               "tapeloom-host"};
  std::string database_path;
  std::string plugin_path;
  std::string command;
  std::string args_text = "{}";
  app.add_option("--db", database_path, "SQLite database file of the host (created when missing)")->required();
  app.add_option("plugin", plugin_path, "Path of the plug-in library (.so)")->required();
  app.add_option("command", command, "Command to run, e.g. tapeloom_list_recents")->required();
  app.add_option("args", args_text, "JSON argument object")->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help goes out with status 0; every usage error ends with status 2.
    return app.exit(error) == 0 ? 0 : 2;
  }
  try {
    return run(database_path, plugin_path, command, args_text);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}
