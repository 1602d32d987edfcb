#pragma once
// The process around the tools: the command line (`list-tools`, `schema`,
// `invoke`), the intake of a tool's JSON argument object, the printing of
// results and the error report with its exit status.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/tool_error.h"
#include "json_text_files/checked_output.h"
#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"

namespace kesto {

enum class OutputFormat { Text, Json };

// The exact, case-sensitive value check of `--format`.
std::optional<OutputFormat> parse_output_format(std::string_view value);

struct ListToolsCommand {
  OutputFormat format = OutputFormat::Text;

  friend bool operator==(const ListToolsCommand&, const ListToolsCommand&) = default;
};

struct SchemaCommand {
  std::optional<std::string> command;
  OutputFormat format = OutputFormat::Json;  // accepted, changes nothing

  friend bool operator==(const SchemaCommand&, const SchemaCommand&) = default;
};

struct InvokeCommand {
  std::string command;
  std::optional<std::string> args_json;
  std::optional<std::filesystem::path> args_file;
  bool compact = false;

  friend bool operator==(const InvokeCommand&, const InvokeCommand&) = default;
};

using CliCommand = std::variant<ListToolsCommand, SchemaCommand, InvokeCommand>;

struct Cli {
  CliCommand command;

  friend bool operator==(const Cli&, const Cli&) = default;
};

// The failure of the program's main operation: a message and the causes below
// it, nearest first.
class CliError {
 public:
  // A fixed or already formatted message, or a lower error taken over unchanged.
  explicit CliError(std::string message) : message_(std::move(message)) {}
  // `message` put in front of a lower error, which becomes the cause.
  static CliError with_context(std::string message, std::string cause);
  // `message` put in front of this error, whose message becomes the first cause.
  CliError context(std::string message) &&;

  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }

  // The message, then a blank line, "Caused by:" and the causes: indented by
  // four spaces when there is one, numbered when there are several.
  std::string report() const;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

template <class T>
using CliResult = jtf::Result<T, CliError>;

// The tool error's display text as the message, without a cause; its kind is dropped.
CliError cli_error_from_tool_error(ToolError error);

// The parsed command line, or the exit status when the parser has answered on
// its own (help and version: 0 after writing to `out`; usage errors and a call
// without arguments: 2 after writing to `err`).
std::variant<Cli, int> parse_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The command line in its plain forms, read without building the parser (most
// of a short run's start-up): a command word, then that command's options,
// each once and apart from its value, and its one positional word, which must
// not look like an option or a command. None for anything else (help, version,
// usage errors, "--name=value", "--", ...): parse_command_line then gives it
// to the parser, so that answers and messages stay the parser's own. Its
// plain twin is parse_command_line_in_full, the parser for every command
// line, which the PlainCommandLine test compares it with case by case; it is
// judged together with CheckedOutput's unzeroed buffer, for the start-up they
// share (bench/twins/start_up.patch).
std::optional<Cli> parse_plain_command_line(int argc, const char* const* argv);
// parse_command_line without the plain forms: always the parser.
std::variant<Cli, int> parse_command_line_in_full(int argc, const char* const* argv, std::ostream& out,
                                                  std::ostream& err);

// The argument text as one JSON object; a blank text is a JSON error here.
CliResult<jtf::Json> parse_args_json(std::string_view text);

// Passes the argument file's text through; a read failure becomes
// "read args file: <path as typed>" with the system's text as its cause.
CliResult<std::string> with_args_file_context(jtf::Result<std::string, std::string> read,
                                              std::string_view path_as_typed);

// Standard input for `invoke`: none when it is a terminal, else its whole text,
// which must be valid UTF-8.
using StdinReader = std::function<CliResult<std::optional<std::string>>()>;
CliResult<std::optional<std::string>> read_stdin_text(int fd);

// The argument object of `invoke` from its first source: --args-json,
// --args-file, else standard input (terminal or blank: an empty object).
CliResult<jtf::Json> read_invoke_args(const InvokeCommand& command, const StdinReader& read_stdin);

// One descriptor per tool, in table order, each with its schema built anew.
jtf::Json list_tools_json();

struct CliIo {
  std::ostream& out;
  std::ostream& err;
  StdinReader read_stdin;
};

// Runs a parsed command; nothing reaches `out` when it fails.
CliResult<void> run_cli(const Cli& cli, CliIo& io);

// The whole program: parse, run, report. Returns the process exit status:
// 0 on success, 1 after writing "Error: <report>" to `err`, or the parser's status.
int cli_main(int argc, const char* const* argv, CliIo& io);

// The exit status once standard output has been written out: `status`, or 1
// after "Error: write standard output: <system error text>" on `err` when any
// of it could not be written.
int finish_standard_output(jtf::CheckedOutput& out, std::ostream& err, int status);

}  // namespace kesto
