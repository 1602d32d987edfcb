/*
 * Turns a command line into a `Cli` value (list-tools, schema or invoke), runs it and writes the
 * result as JSON or text. `parse_command_line` first tries `parse_plain_command_line`, a
 * hand-written scan for simple lines. If that scan declines, it falls back to the CLI11 parser
 * from `build_cli_command`, which writes into a `CliValues` that `cli_from_values` then turns into
 * a `Cli`. `run_cli` dispatches to one `run_*` function per command; invoke takes its arguments
 * from `--args-json`, `--args-file` or standard input, in that order. Failures travel as
 * `CliError` chains that `report()` renders, and `cli_main` maps outcomes to exit status 0
 * (success, help, version), 1 (run failure) or 2 (usage error).
 */
#include "bin/kesto-material-cli/cli.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <streambuf>
#include <utility>

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "tools/dispatcher.h"
#include "tools/tool_table.h"
#include "json_text_files/json.h"
#include "json_text_files/text.h"
#include "json_text_files/files.h"

namespace kesto {

namespace {

using jtf::Json;

// Where the parser puts what it reads, before it becomes a `Cli`.
struct CliValues {
  // Defaults: list-tools prints text and schema prints JSON; `capture_default_str` shows these
  // values in the help.
  std::string list_tools_format = "text";
  std::string schema_command;
  std::string schema_format = "json";
  std::string invoke_command;
  std::string args_json;
  std::string args_file;
  bool compact = false;
  std::string help_command;
};

// The command-line definition; its options write into `values`, which must
// outlive the returned parser.
std::unique_ptr<CLI::App> build_cli_command(CliValues& values);

// Used in the version string, in help headers and in the usage lines that `usage_failure_message`
// builds.
constexpr const char* kProgramName = "kesto-material-cli";

// Wraps an error so that it converts to any `CliResult<T>` return type.
jtf::Unexpected<CliError> cli_failure(CliError error) { return {std::move(error)}; }

// Copies `text` into `out` and puts `continuation` in place of each line feed, so every line of a
// cause keeps its indentation; for example, "a\nb" with "\n    " gives "a\n    b".
void append_indented(std::string& out, std::string_view text, std::string_view continuation) {
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    out.append(text.substr(start, end - start));
    out.append(continuation);
    start = end + 1;
  }
  out.append(text.substr(start));
}

// Flushes at once, so the text has left the stream before the caller goes on or returns a status.
void write_text(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
}

// Results and listings, followed by one line feed. The writer's one buffer
// is taken before the first byte goes out and never grows, so a result cannot
// stop half way on standard output for want of memory.
void write_json(std::ostream& out, const Json& value, bool compact) {
  if (compact) {
    jtf::write_compact_to(out, value);
  } else {
    jtf::write_pretty_to(out, value);
  }
  // Neither writer ends with a line feed, so one is added after the value.
  out.put('\n');
  out.flush();
}

// The object written for one tool; schema and list-tools in JSON form both use it, so a single
// tool and a listing have the same shape.
Json tool_descriptor(const ToolDescriptor& tool) {
  Json descriptor = Json::object();
  descriptor["wire_name"] = tool.wire_name;
  descriptor["mcp_name"] = tool.mcp_name;
  descriptor["description"] = tool.description;
  descriptor["input_schema"] = tool.input_schema();
  return descriptor;
}

// ---- command line ------------------------------------------------------------------

// Usage errors name the problem and show the usage line of the subcommand the
// parser had reached.
std::string usage_failure_message(const CLI::App* app, const CLI::Error& error) {
  // Follows the first parsed subcommand at each level down to the deepest one the parser reached.
  const CLI::App* reached = app;
  while (!reached->get_subcommands().empty()) reached = reached->get_subcommands().front();
  std::string name = reached->get_name();
  // Prefixes the names of the parents, giving for example "kesto-material-cli invoke".
  for (const CLI::App* parent = reached->get_parent(); parent != nullptr; parent = parent->get_parent()) {
    name = parent->get_name() + " " + name;
  }
  std::string usage;
  // The usage line is added only when the formatter is a CLI::Formatter, as UsageFormatter is;
  // otherwise the message has no usage line.
  if (auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app->get_formatter())) {
    usage = formatter->make_usage(reached, name);
  }
  return fmt::format("error: {}\n\n{}\nFor more information, try '--help'.\n", error.what(), usage);
}

// The parser is told that the subcommand is optional (see build_cli_command),
// but the usage line should still show it as required.
class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = CLI::Formatter::make_usage(app, std::move(name));
    if (app->get_parent() == nullptr) {
      // 13 is the length of " [SUBCOMMAND]", and only the top-level usage line, the one with no
      // parent, is changed.
      if (const auto at = usage.find(" [SUBCOMMAND]"); at != std::string::npos) usage.replace(at, 13, " SUBCOMMAND");
    }
    return usage;
  }
};

// An empty return string accepts the value; "{text,json}" is the description the help shows for
// it.
CLI::Validator output_format_check() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (parse_output_format(value)) return {};
        return fmt::format("invalid value '{}' [possible values: text, json]", value);
      },
      "{text,json}");
}

// Every option and the flag may be given once; the parser's default keeps the last.
CLI::Option* once(CLI::Option* option) { return option->multi_option_policy(CLI::MultiOptionPolicy::Throw); }

// `count() > 0` tells an option that was given apart from one left at its default, so `--args-json
// ""` counts as given.
bool given(const CLI::App& command, const std::string& option_name) {
  return command.get_option(option_name)->count() > 0;
}

// Expects that parsing reached a subcommand other than help, which `parse_command_line_in_full`
// makes sure of. Any line that is neither list-tools nor schema is therefore taken as invoke.
Cli cli_from_values(const CLI::App& app, const CliValues& values) {
  if (const CLI::App* list = app.get_subcommand("list-tools"); list->parsed()) {
    // The dereference has a value because `output_format_check` refused any other word during
    // parsing and the defaults are valid.
    return Cli{ListToolsCommand{*parse_output_format(values.list_tools_format)}};
  }
  if (const CLI::App* schema = app.get_subcommand("schema"); schema->parsed()) {
    SchemaCommand command{std::nullopt, *parse_output_format(values.schema_format)};
    if (given(*schema, "COMMAND")) command.command = values.schema_command;
    return Cli{std::move(command)};
  }
  const CLI::App* invoke = app.get_subcommand("invoke");
  InvokeCommand command;
  command.command = values.invoke_command;
  // The optionals are set only when the option was given, so an empty `--args-json` reaches
  // `parse_args_json` and fails there instead of falling through to standard input.
  if (given(*invoke, "--args-json")) command.args_json = values.args_json;
  if (given(*invoke, "--args-file")) command.args_file = std::filesystem::path(values.args_file);
  command.compact = values.compact;
  return Cli{std::move(command)};
}

// CLI11 reads "--name=" as the option without a value and then takes the next
// word as its value, and it lets a flag carry a value after "=". Here the empty
// text after "=" is the option's value, as with `--name ""`, and a value given
// to the flag is refused after parsing.
constexpr std::array<std::string_view, 3> kValueOptions = {"--format", "--args-json", "--args-file"};
constexpr std::string_view kFlag = "--compact";

// Matches whole words only; "--format=json" does not match and is handled by the "=" branch of
// prepare_args.
bool takes_value(std::string_view word) {
  return std::find(kValueOptions.begin(), kValueOptions.end(), word) != kValueOptions.end();
}

struct PreparedArgs {
  // CLI11's parse(vector) takes words from the back, so the last element is the first argument.
  std::vector<std::string> reversed;  // the order CLI11's parse() expects
  std::optional<std::string> flag_value;
};

// Starts at 1 to skip the program name. Words after "--", or right after a value option, pass
// through unchanged. For example, "--args-json=" followed by "x" becomes "--args-json", "", "x",
// so "x" stays a positional word. "--compact=yes" passes through, and "yes" is recorded so that it
// can be refused after parsing.
PreparedArgs prepare_args(int argc, const char* const* argv) {
  PreparedArgs prepared;
  std::vector<std::string>& words = prepared.reversed;
  bool value_next = false;
  bool positional_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (value_next || positional_only) {
      // The word after a value option is its value, whatever it looks like.
      value_next = false;
    } else if (word == "--") {
      positional_only = true;
    } else if (takes_value(word)) {
      value_next = true;
    } else if (const auto equals = word.find('='); word.starts_with("--") && equals != std::string_view::npos) {
      const std::string_view name = word.substr(0, equals);
      if (takes_value(name) && equals + 1 == word.size()) {
        words.emplace_back(name);
        words.emplace_back();
        continue;
      }
      // Only the first value given to the flag is kept for the message.
      if (name == kFlag && !prepared.flag_value) prepared.flag_value = std::string(word.substr(equals + 1));
    }
    words.emplace_back(word);
  }
  std::reverse(words.begin(), words.end());
  return prepared;
}

// The help subcommand prints the help of the top level or of one subcommand.
int answer_help_subcommand(const CLI::App& app, const CliValues& values, std::ostream& out, std::ostream& err) {
  // With no COMMAND it prints the top-level help to `out` with status 0. A known subcommand name
  // prints that subcommand's help. An unknown name is reported like an extra argument, with help's
  // usage line and status 2.
  const auto formatter = app.get_formatter();
  if (!given(*app.get_subcommand("help"), "COMMAND")) {
    out << formatter->make_help(&app, kProgramName, CLI::AppFormatMode::Normal);
    return 0;
  }
  // An empty filter lists every subcommand, so "help help" also prints help.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == values.help_command) {
      out << formatter->make_help(sub, std::string(kProgramName) + " " + sub->get_name(), CLI::AppFormatMode::Normal);
      return 0;
    }
  }
  const CLI::App* help = app.get_subcommand("help");
  err << usage_failure_message(help, CLI::ExtrasError({values.help_command}));
  return 2;
}

// ---- subcommands -------------------------------------------------------------------

CliResult<void> run_list_tools(const ListToolsCommand& command, CliIo& io) {
  if (command.format == OutputFormat::Json) {
    // The JSON listing is the same array that schema prints when no command is named.
    write_json(io.out, list_tools_json(), false);
    return {};
  }
  // One short text, appended rather than formatted (formatting each row took
  // most of a bare listing's own work) and written at once.
  std::string listing;
  for (const ToolDescriptor& tool : tool_table()) {
    // Each tool takes three lines: its wire name, an indented "mcp:" line and its indented
    // description.
    listing.append(tool.wire_name).append("\n  mcp: ").append(tool.mcp_name).append("\n  ");
    listing.append(tool.description).append("\n");
  }
  write_text(io.out, listing);
  return {};
}

CliResult<void> run_schema(const SchemaCommand& command, CliIo& io) {
  // With no command named, schema prints the descriptors of all tools.
  if (!command.command) {
    write_json(io.out, list_tools_json(), false);
    return {};
  }
  const ToolDescriptor* tool = find_tool(*command.command);
  // An unknown tool name is a run failure (status 1), not a usage error.
  if (!tool) return cli_failure(CliError(fmt::format("unknown material command: {}", *command.command)));
  write_json(io.out, tool_descriptor(*tool), false);
  return {};
}

CliResult<void> run_invoke(const InvokeCommand& command, CliIo& io) {
  auto args = read_invoke_args(command, io.read_stdin);
  if (!args) return cli_failure(std::move(args).error());
  auto result = dispatch_tool(command.command, std::move(args).value());
  // Only the tool error's message is kept in the CLI error.
  if (!result) return cli_failure(cli_error_from_tool_error(std::move(result).error()));
  write_json(io.out, *result, command.compact);
  // A result may hold a whole template (the built one); it is not freed node by node.
  jtf::retire_document(std::move(*result));
  return {};
}

}  // namespace

// Only the exact lowercase words are accepted, so "JSON" is refused.
std::optional<OutputFormat> parse_output_format(std::string_view value) {
  if (value == "text") return OutputFormat::Text;
  if (value == "json") return OutputFormat::Json;
  return std::nullopt;
}

// Builds an error with exactly one cause below the message.
CliError CliError::with_context(std::string message, std::string cause) {
  CliError error(std::move(message));
  error.causes_.push_back(std::move(cause));
  return error;
}

// The new message goes on top, the old message becomes the first cause and the old causes follow.
// For example, "b" with cause "c", given context "a", becomes "a" with causes "b" and "c".
CliError CliError::context(std::string message) && {
  CliError error(std::move(message));
  error.causes_.reserve(causes_.size() + 1);
  error.causes_.push_back(std::move(message_));
  for (auto& cause : causes_) error.causes_.push_back(std::move(cause));
  return error;
}

// A single cause is indented four spaces. Several causes are numbered from 0, right-aligned in
// five columns, so cause 0 starts "    0: " and its later lines are indented seven spaces to line
// up under the text.
std::string CliError::report() const {
  std::string report = message_;
  if (causes_.empty()) return report;
  report += "\n\nCaused by:";
  const bool numbered = causes_.size() > 1;
  for (std::size_t index = 0; index < causes_.size(); ++index) {
    report += '\n';
    report += numbered ? fmt::format("{:>5}: ", index) : std::string(4, ' ');
    append_indented(report, causes_[index], numbered ? "\n       " : "\n    ");
  }
  return report;
}

CliError cli_error_from_tool_error(ToolError error) { return CliError(std::move(error.message)); }

namespace {
std::unique_ptr<CLI::App> build_cli_command(CliValues& values) {
  auto app = std::make_unique<CLI::App>(
      "Kesto material tooling CLI for recipe validation, .mtp analysis, and HLSL export", kProgramName);
  // The version flag ends parsing with a CLI11 exception that `parse_command_line_in_full` catches
  // and turns into status 0.
  app->set_version_flag("-V,--version", std::string(kProgramName) + " 0.1.0");
  // At most one here, so that an unknown word is named as such; a missing
  // subcommand is reported after parsing.
  app->require_subcommand(0, 1);
  app->formatter(std::make_shared<UsageFormatter>());
  // Every parse error message goes through `usage_failure_message`, which names the problem and
  // shows the usage of the subcommand reached.
  app->failure_message(&usage_failure_message);

  CLI::App* list = app->add_subcommand("list-tools");
  once(list->add_option("--format", values.list_tools_format))
      ->type_name("FORMAT")
      ->check(output_format_check())
      ->capture_default_str();

  CLI::App* schema = app->add_subcommand("schema");
  once(schema->add_option("COMMAND", values.schema_command))->type_name("");
  once(schema->add_option("--format", values.schema_format))
      ->type_name("FORMAT")
      ->check(output_format_check())
      ->capture_default_str();

  CLI::App* invoke = app->add_subcommand("invoke");
  // Invoke needs a tool name; schema's COMMAND is optional.
  once(invoke->add_option("COMMAND", values.invoke_command))->type_name("")->required();
  CLI::Option* args_json = once(invoke->add_option("--args-json", values.args_json))->type_name("ARGS_JSON");
  CLI::Option* args_file = once(invoke->add_option("--args-file", values.args_file))->type_name("ARGS_FILE");
  // Giving both `--args-json` and `--args-file` is a parse error.
  args_json->excludes(args_file);
  once(invoke->add_flag("--compact", values.compact));

  CLI::App* help = app->add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  once(help->add_option("COMMAND", values.help_command))->type_name("");
  return app;
}

}  // namespace

namespace {
bool is_command_name(std::string_view word) {
  return word == "list-tools" || word == "schema" || word == "invoke" || word == "help";
}

// A word that the parser can only take as a positional value: not an option,
// not "--" or "++", not a command name.
bool is_plain_word(std::string_view word) {
  // "++" is ruled out by name because CLI11 can read it as a marker and not as a value.
  return !word.empty() && word.front() != '-' && word != "++" && !is_command_name(word);
}
}  // namespace

// A fast path that returns a `Cli` only for simple lines: a command, at most one plain positional,
// and each option at most once with its value as the next word. Anything else returns nullopt, so
// the full parser handles the line and writes any message; this covers help, version, "--",
// "--name=value", repeats, a missing value, a bad format and unknown words. For example, "invoke
// build --compact" gives an InvokeCommand for "build" with compact set.
std::optional<Cli> parse_plain_command_line(int argc, const char* const* argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view name = argv[1];
  const bool list = name == "list-tools";
  const bool invoke = name == "invoke";
  if (!list && !invoke && name != "schema") return std::nullopt;
  std::optional<std::string_view> positional;
  std::optional<std::string_view> format;
  std::optional<std::string_view> args_json;
  std::optional<std::string_view> args_file;
  bool compact = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view word = argv[i];
    std::optional<std::string_view>* value = nullptr;
    // --format belongs to list-tools and schema; the args options belong only to invoke. Any other
    // pairing falls through to the decline.
    if (word == "--format" && !invoke) {
      value = &format;
    } else if (word == "--args-json" && invoke) {
      value = &args_json;
    } else if (word == "--args-file" && invoke) {
      value = &args_file;
    }
    if (value != nullptr) {
      // The parser takes the next word as the value, whatever it looks like.
      if (*value || i + 1 == argc) return std::nullopt;
      *value = argv[++i];
    } else if (word == kFlag && invoke && !compact) {
      compact = true;
    } else if (!list && !positional && is_plain_word(word)) {
      positional = word;
    } else {
      return std::nullopt;
    }
  }
  std::optional<OutputFormat> output_format;
  // A bad format declines, so the full parser's validator reports it.
  if (format && !(output_format = parse_output_format(*format))) return std::nullopt;
  if (list) return Cli{ListToolsCommand{output_format.value_or(OutputFormat::Text)}};
  if (!invoke) {
    return Cli{SchemaCommand{positional ? std::optional<std::string>(*positional) : std::nullopt,
                             output_format.value_or(OutputFormat::Json)}};
  }
  // A missing tool name, or both argument sources, declines so the full parser reports the error.
  if (!positional || (args_json && args_file)) return std::nullopt;
  InvokeCommand command;
  command.command = std::string(*positional);
  if (args_json) command.args_json = std::string(*args_json);
  if (args_file) command.args_file = std::filesystem::path(*args_file);
  command.compact = compact;
  return Cli{std::move(command)};
}

std::variant<Cli, int> parse_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (auto plain = parse_plain_command_line(argc, argv)) return std::move(*plain);
  return parse_command_line_in_full(argc, argv, out, err);
}

std::variant<Cli, int> parse_command_line_in_full(int argc, const char* const* argv, std::ostream& out,
                                                  std::ostream& err) {
  CliValues values;
  auto app = build_cli_command(values);
  // With no arguments the help goes to the error stream with status 2, as a usage error does.
  if (argc <= 1) {
    err << app->help() << std::flush;
    return 2;
  }
  PreparedArgs prepared = prepare_args(argc, argv);
  try {
    app->parse(std::move(prepared.reversed));
    // `require_subcommand(0, 1)` lets the parse finish with no subcommand; that case is turned
    // into an error here, after the parse.
    if (app->get_subcommands().empty()) throw CLI::RequiredError("A subcommand");
    if (prepared.flag_value) {
      throw CLI::ArgumentMismatch(
          fmt::format("{}: unexpected value '{}'; the flag takes no value", kFlag, *prepared.flag_value));
    }
  } catch (const CLI::ParseError& error) {
    // `exit` prints help, version or the error message and returns the status; every nonzero
    // status becomes 2.
    const int status = app->exit(error, out, err);
    out.flush();
    err.flush();
    return status == 0 ? 0 : 2;
  }
  // The help subcommand is answered here, so `cli_from_values` never sees it.
  if (app->get_subcommand("help")->parsed()) {
    const int status = answer_help_subcommand(*app, values, out, err);
    out.flush();
    err.flush();
    return status;
  }
  return cli_from_values(*app, values);
}

CliResult<Json> parse_args_json(std::string_view text) {
  // Not in the document arena, even when large (a whole recipe): the arguments
  // are few nodes beside the documents a tool reads, and malloc serves them
  // as well (bench/RESULTS.md).
  auto parsed = jtf::parse_json(text);
  // The parser's display text becomes the cause under "parse JSON args".
  if (!parsed) return cli_failure(CliError::with_context("parse JSON args", parsed.error().display()));
  // Arrays, strings, numbers and null are refused; only an object is accepted.
  if (!parsed->is_object()) return cli_failure(CliError("command args must be a JSON object"));
  return std::move(parsed).value();
}

CliResult<std::string> with_args_file_context(jtf::Result<std::string, std::string> read,
                                              std::string_view path_as_typed) {
  if (!read) {
    // The path is shown as the user typed it, and the read error becomes the cause.
    return cli_failure(CliError::with_context(fmt::format("read args file: {}", path_as_typed), std::move(read).error()));
  }
  return std::move(read).value();
}

// A terminal counts as no input. Otherwise it reads to end of file in 64 KiB chunks, retries reads
// that EINTR interrupts, and refuses any text that is not valid UTF-8.
CliResult<std::optional<std::string>> read_stdin_text(int fd) {
  if (::isatty(fd)) return std::optional<std::string>();
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      return cli_failure(CliError(jtf::system_error_text(errno)));
    }
  }
  if (!jtf::is_valid_utf8(text)) return cli_failure(CliError("stream did not contain valid UTF-8"));
  return std::optional<std::string>(std::move(text));
}

// An `--args-json` value wins, then an `--args-file`; standard input is read only when neither is
// given.
CliResult<Json> read_invoke_args(const InvokeCommand& command, const StdinReader& read_stdin) {
  if (command.args_json) return parse_args_json(*command.args_json);
  if (command.args_file) {
    auto text = with_args_file_context(jtf::read_utf8_file(*command.args_file), command.args_file->string());
    if (!text) return cli_failure(std::move(text).error());
    return parse_args_json(*text);
  }
  auto input = read_stdin();
  if (!input) return cli_failure(std::move(input).error());
  // Unlike an argument file, a terminal or blank standard input means "no arguments".
  if (!*input || jtf::is_blank(**input)) return Json::object();
  return parse_args_json(**input);
}

Json list_tools_json() {
  Json tools = Json::array();
  for (const ToolDescriptor& tool : tool_table()) tools.push_back(tool_descriptor(tool));
  return tools;
}

CliResult<void> run_cli(const Cli& cli, CliIo& io) {
  // The last branch takes every variant alternative that is neither ListToolsCommand nor
  // SchemaCommand.
  return std::visit(
      [&io](const auto& command) -> CliResult<void> {
        using Command = std::decay_t<decltype(command)>;
        if constexpr (std::is_same_v<Command, ListToolsCommand>) {
          return run_list_tools(command, io);
        } else if constexpr (std::is_same_v<Command, SchemaCommand>) {
          return run_schema(command, io);
        } else {
          return run_invoke(command, io);
        }
      },
      cli.command);
}

int cli_main(int argc, const char* const* argv, CliIo& io) {
  auto parsed = parse_command_line(argc, argv, io.out, io.err);
  // A status from parsing means help, version or a usage error was already written, so nothing is
  // run.
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  auto outcome = run_cli(std::get<Cli>(parsed), io);
  if (outcome) return 0;
  // Any run failure prints its full cause chain after "Error:" and gives status 1.
  write_text(io.err, fmt::format("Error: {}\n", outcome.error().report()));
  return 1;
}

// If flushing standard output fails, that error is reported and status 1 replaces `status`, even
// when `status` was 0.
int finish_standard_output(jtf::CheckedOutput& out, std::ostream& err, int status) {
  auto written = out.finish();
  if (written) return status;
  write_text(err, fmt::format("Error: write standard output: {}\n", written.error()));
  return 1;
}

}  // namespace kesto
