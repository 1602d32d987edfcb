/*
 * Tests the command-line layer of kesto-material-cli. A command line becomes a Cli value, with the
 * help, version and usage outcomes ending as an exit status. Invoke arguments come from
 * --args-json, --args-file or standard input, in that order of preference, and must parse to a
 * JSON object. cli_main then runs the command and prints the result or an "Error: " report. The
 * tests use string streams and an injected standard-input reader, so nothing touches the real
 * terminal except one pseudo-terminal test. They also check that the fast parse_plain_command_line
 * path agrees with the full parser on every form it accepts.
 */
#include "bin/kesto-material-cli/cli.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"

namespace kesto {
namespace {

using jtf::Json;

// ---- error report ---------------------------------------------------------------

TEST(CliErrorReport, MessageAloneWithoutCauses) {
  // With no causes the report is the message alone, with no "Caused by" section.
  EXPECT_EQ(CliError("command args must be a JSON object").report(), "command args must be a JSON object");
}

// A single cause follows a blank line and "Caused by:". Each of its lines is indented four spaces
// and none is numbered.
TEST(CliErrorReport, OneCauseIsIndentedByFourSpaces) {
  EXPECT_EQ(CliError::with_context("read args file: a.json", "No such file or directory (os error 2)").report(),
            "read args file: a.json\n\nCaused by:\n    No such file or directory (os error 2)");
  EXPECT_EQ(CliError::with_context("outer", "first line\nsecond line").report(),
            "outer\n\nCaused by:\n    first line\n    second line");
}

// Each context call pushes the current message to the front of causes. With two or more causes
// each gets an index: four spaces plus "0: " makes seven columns, so "more" is indented seven
// spaces to line up under "bottom".
TEST(CliErrorReport, SeveralCausesAreNumberedNearestFirst) {
  const CliError error = CliError("bottom\nmore").context("middle").context("top");
  EXPECT_EQ(error.message(), "top");
  EXPECT_EQ(error.causes(), (std::vector<std::string>{"middle", "bottom\nmore"}));
  EXPECT_EQ(error.report(), "top\n\nCaused by:\n    0: middle\n    1: bottom\n       more");
}

// A tool error converts to its message with no causes, so cli_main prints it on one line.
TEST(CliErrorReport, ToolErrorsBecomeTheMessageAlone) {
  const CliError error = cli_error_from_tool_error(ToolError::not_found("template not found: a.mtp"));
  EXPECT_EQ(error.message(), "template not found: a.mtp");
  EXPECT_TRUE(error.causes().empty());
}

// ---- argument text ----------------------------------------------------------------

TEST(ParseArgsJson, ObjectsPassWithTheLastValueOfARepeatedKey) {
  // Surrounding white space, including a CRLF, is accepted, and a repeated key keeps its last
  // value.
  auto args = parse_args_json(" {\"a\": 1, \"b\": {}, \"a\": 2}\r\n\t");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ((*args)["a"], 2);
}

TEST(ParseArgsJson, InvalidTextCarriesTheReaderMessageAsCause) {
  // Empty text, blank text, trailing text, leading bytes before "{}" and a missing value all fail
  // with the fixed message. The JSON reader's own text becomes the only cause.
  for (std::string_view text : {std::string_view(""), std::string_view("   "), std::string_view("{} x"),
                                std::string_view("\xEF\xBB\xBF{}"), std::string_view("{\"a\":}")}) {
    auto args = parse_args_json(text);
    ASSERT_FALSE(args.has_value()) << text;
    EXPECT_EQ(args.error().message(), "parse JSON args");
    EXPECT_EQ(args.error().causes(), std::vector<std::string>{jtf::parse_json(text).error().display()});
  }
}

TEST(ParseArgsJson, NestingLimitIsTheReaderOne) {
  // nested(d) wraps "{}" in d-1 arrays, so nested(3) is "[[{}]]". Inside the outer object,
  // nested(127) nests 128 levels and fails, while nested(126) nests 127 levels and parses.
  const auto nested = [](int depth) { return std::string(depth - 1, '[') + "{}" + std::string(depth - 1, ']'); };
  auto deep = parse_args_json("{\"a\":" + nested(127) + "}");
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().message(), "parse JSON args");
  EXPECT_TRUE(parse_args_json("{\"a\":" + nested(126) + "}").has_value());
}

// Valid JSON that is not an object fails with a message and no cause, so the report has a single
// line.
TEST(ParseArgsJson, OtherValuesAreNotArguments) {
  for (std::string_view text : {"[]", "null", "true", "0", "\"{}\"", "-1.5"}) {
    auto args = parse_args_json(text);
    ASSERT_FALSE(args.has_value()) << text;
    EXPECT_EQ(args.error().report(), "command args must be a JSON object");
  }
}

TEST(ArgsFileContext, NamesThePathAsTyped) {
  // The path is reported as typed, not normalized. A successful read passes its text through
  // unchanged.
  auto failed = with_args_file_context(jtf::make_unexpected(std::string("Is a directory (os error 21)")),
                                       "./args/../dir");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().report(), "read args file: ./args/../dir\n\nCaused by:\n    Is a directory (os error 21)");
  auto passed = with_args_file_context(std::string("{}"), "a.json");
  ASSERT_TRUE(passed.has_value());
  EXPECT_EQ(*passed, "{}");
}

// ---- standard input ----------------------------------------------------------------

class Pipe {
 public:
  // The write end is closed right after writing, so the reader sees end of file. Nothing reads at
  // the same time, so content must fit in the pipe buffer or write would block.
  explicit Pipe(std::string_view content) {
    EXPECT_EQ(::pipe(fds_), 0);
    EXPECT_EQ(::write(fds_[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fds_[1]);
  }
  ~Pipe() { ::close(fds_[0]); }
  int read_end() const { return fds_[0]; }

 private:
  // Starting at -1 means a failed pipe() leaves descriptors that close() rejects rather than ones
  // that belong to something else.
  int fds_[2] = {-1, -1};
};

TEST(StdinText, ReadsAPipeWhole) {
  Pipe input("{\"template_path\": \"\xC3\xA4.mtp\"}\n");
  auto text = read_stdin_text(input.read_end());
  ASSERT_TRUE(text.has_value());
  // The outer result is the read error channel; the inner optional is empty only for a terminal.
  // Here both are present and the text is kept byte for byte, including the final newline.
  ASSERT_TRUE(text->has_value());
  EXPECT_EQ(**text, "{\"template_path\": \"\xC3\xA4.mtp\"}\n");
}

TEST(StdinText, InvalidUtf8IsAnErrorWithoutCause) {
  Pipe input("{\"a\": \"\xFF\"}");
  auto text = read_stdin_text(input.read_end());
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().report(), "stream did not contain valid UTF-8");
}

TEST(StdinText, AReadFailureIsTheSystemText) {
  // Descriptor -1 makes the read fail, and the report is the system text with its error number.
  auto text = read_stdin_text(-1);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().report(), "Bad file descriptor (os error 9)");
}

TEST(StdinText, ATerminalIsNotRead) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // Opening the pseudo-terminal's other side gives a descriptor that is a terminal. Hosts without
  // pseudo-terminals skip the test rather than fail.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  auto text = read_stdin_text(terminal);
  ::close(terminal);
  ::close(master);
  ASSERT_TRUE(text.has_value());
  // A terminal is not read: the result succeeds with no text, which read_invoke_args treats as an
  // empty object.
  EXPECT_FALSE(text->has_value());
}

// ---- argument sources -----------------------------------------------------------

StdinReader stdin_holding(std::optional<std::string> text) {
  // The text is captured by value, so the reader returns the same value each time it is called.
  return [text] { return CliResult<std::optional<std::string>>(text); };
}

StdinReader stdin_never_read() {
  // Calling this reader records a failure, so a test using it proves that an option source was
  // taken before standard input.
  return []() -> CliResult<std::optional<std::string>> {
    ADD_FAILURE() << "standard input was read";
    return std::optional<std::string>();
  };
}

TEST(InvokeArgs, TerminalOrBlankStdinIsAnEmptyObject) {
  const InvokeCommand command{"material_engine_metadata", std::nullopt, std::nullopt, false};
  // No text, empty text, ASCII white space and multibyte white space are all treated as blank and
  // give an empty object.
  for (const std::optional<std::string>& input :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \t\n\r"),
        std::optional<std::string>("\xE3\x80\x80\xC2\xA0\n")}) {
    auto args = read_invoke_args(command, stdin_holding(input));
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, Json::object());
  }
}

TEST(InvokeArgs, StdinTextIsParsedUntrimmed) {
  const InvokeCommand command{"x", std::nullopt, std::nullopt, false};
  auto not_object = read_invoke_args(command, stdin_holding("[]"));
  ASSERT_FALSE(not_object.has_value());
  EXPECT_EQ(not_object.error().report(), "command args must be a JSON object");
  // U+3000 is white space to the blank check, but not to the JSON reader.
  auto padded = read_invoke_args(command, stdin_holding("\xE3\x80\x80{}"));
  ASSERT_FALSE(padded.has_value());
  EXPECT_EQ(padded.error().message(), "parse JSON args");
}

TEST(InvokeArgs, OptionsWinOverStdin) {
  // An empty --args-json value is parsed, not treated as blank, so it fails; standard input is
  // never consulted.
  auto inline_args = read_invoke_args({"x", std::string(""), std::nullopt, false}, stdin_never_read());
  ASSERT_FALSE(inline_args.has_value());
  EXPECT_EQ(inline_args.error().message(), "parse JSON args");

  const auto fixtures = std::filesystem::path(KESTO_FIXTURES_DIR) / "cli";
  // A folder given as the args file fails with the path as message and the system error as its one
  // cause.
  auto from_folder = read_invoke_args({"x", std::nullopt, fixtures, false}, stdin_never_read());
  ASSERT_FALSE(from_folder.has_value());
  EXPECT_EQ(from_folder.error().message(), "read args file: " + fixtures.string());
  EXPECT_EQ(from_folder.error().causes().size(), 1u);

  auto from_file = read_invoke_args({"x", std::nullopt, fixtures / "engine_metadata_args.json", false},
                                    stdin_never_read());
  ASSERT_TRUE(from_file.has_value()) << from_file.error().report();
  // Keys no command uses, such as "ignored", stay in the returned object.
  EXPECT_TRUE(from_file->contains("ignored"));
}

// ---- command line ---------------------------------------------------------------

struct Parsed {
  // outcome holds a Cli when parsing produced a command, or the exit status when help, version or
  // a usage error ended the parse.
  std::variant<Cli, int> outcome;
  std::string out;
  std::string err;
};

Parsed parse(std::vector<const char*> args) {
  // argv[0] is prepended, since the parser expects the program name first.
  args.insert(args.begin(), "kesto-material-cli");
  std::ostringstream out;
  std::ostringstream err;
  auto outcome = parse_command_line(static_cast<int>(args.size()), args.data(), out, err);
  return {std::move(outcome), out.str(), err.str()};
}

int status_of(const Parsed& parsed) {
  // -1 stands for a parsed Cli; no table row expects it.
  const int* status = std::get_if<int>(&parsed.outcome);
  return status ? *status : -1;
}

struct UsageCase {
  const char* label;
  std::vector<const char*> args;
  int status;  // 0: answered on standard output; 2: usage error on standard error
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.label; }

class CommandLineAnswers : public ::testing::TestWithParam<UsageCase> {};

// Status 0 writes only to standard output and status 2 writes only to standard error.
TEST_P(CommandLineAnswers, EndBeforeAnyCommandRuns) {
  const Parsed parsed = parse(GetParam().args);
  ASSERT_EQ(status_of(parsed), GetParam().status) << parsed.err;
  if (GetParam().status == 0) {
    EXPECT_FALSE(parsed.out.empty());
    EXPECT_TRUE(parsed.err.empty());
  } else {
    EXPECT_TRUE(parsed.out.empty());
    EXPECT_FALSE(parsed.err.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineAnswers,
    ::testing::Values(
        UsageCase{"no_arguments", {}, 2},
        UsageCase{"help", {"--help"}, 0},
        UsageCase{"short_help", {"-h"}, 0},
        UsageCase{"short_version", {"-V"}, 0},
        UsageCase{"version", {"--version"}, 0},
        UsageCase{"help_command", {"help"}, 0},
        UsageCase{"help_for_invoke", {"help", "invoke"}, 0},
        UsageCase{"invoke_help", {"invoke", "--help"}, 0},
        UsageCase{"schema_short_help", {"schema", "-h"}, 0},
        UsageCase{"help_for_unknown_command", {"help", "nothing"}, 2},
        UsageCase{"unknown_command", {"frobnicate"}, 2},
        UsageCase{"format_JSON_upper", {"list-tools", "--format", "JSON"}, 2},
        UsageCase{"format_Text_upper", {"list-tools", "--format", "Text"}, 2},
        UsageCase{"format_with_space", {"list-tools", "--format", " json"}, 2},
        UsageCase{"format_yaml", {"schema", "--format", "yaml"}, 2},
        UsageCase{"format_twice", {"list-tools", "--format", "json", "--format", "json"}, 2},
        UsageCase{"list_tools_compact", {"list-tools", "--compact"}, 2},
        UsageCase{"schema_compact", {"schema", "--compact"}, 2},
        UsageCase{"invoke_without_tool", {"invoke"}, 2},
        UsageCase{"invoke_extra_positional", {"invoke", "x", "y"}, 2},
        UsageCase{"args_json_and_args_file", {"invoke", "x", "--args-json", "{}", "--args-file", "a.json"}, 2},
        UsageCase{"args_json_twice", {"invoke", "x", "--args-json", "{}", "--args-json", "{}"}, 2},
        UsageCase{"compact_twice", {"invoke", "x", "--compact", "--compact"}, 2},
        UsageCase{"args_json_without_value", {"invoke", "x", "--args-json"}, 2},
        UsageCase{"invoke_short_version", {"invoke", "x", "-V"}, 2},
        UsageCase{"compact_with_false", {"invoke", "x", "--compact=false"}, 2},
        UsageCase{"compact_with_empty_value", {"invoke", "x", "--compact="}, 2},
        UsageCase{"args_json_empty_then_again", {"invoke", "x", "--args-json=", "--args-json", "{}"}, 2},
        UsageCase{"format_empty_value", {"list-tools", "--format="}, 2}),
    jtf::testing::name_from(&UsageCase::label));

TEST(CommandLine, NoArgumentsShowsTheHelpAsAnError) {
  const Parsed parsed = parse({});
  // With no arguments the help text goes to standard error, with status 2 per the table above.
  EXPECT_NE(parsed.err.find("Kesto material tooling CLI for recipe validation, .mtp analysis, and HLSL export"),
            std::string::npos);
  EXPECT_NE(parsed.err.find("list-tools"), std::string::npos);
}

TEST(CommandLine, VersionText) { EXPECT_EQ(parse({"--version"}).out, "kesto-material-cli 0.1.0\n"); }

TEST(CommandLine, FormatErrorListsThePossibleValues) {
  const Parsed parsed = parse({"list-tools", "--format", "JSON"});
  EXPECT_NE(parsed.err.find("--format"), std::string::npos) << parsed.err;
  // The usage error lists the allowed --format values in the order "text, json".
  EXPECT_NE(parsed.err.find("text, json"), std::string::npos) << parsed.err;
}

// The two commands have different default formats: list-tools defaults to text and schema to json.
// A tool name given to schema is kept exactly as typed.
TEST(CommandLine, ListToolsAndSchemaDefaults) {
  const Parsed list = parse({"list-tools"});
  ASSERT_TRUE(std::holds_alternative<Cli>(list.outcome)) << list.err;
  EXPECT_EQ(std::get<ListToolsCommand>(std::get<Cli>(list.outcome).command).format, OutputFormat::Text);

  const Parsed schema = parse({"schema"});
  ASSERT_TRUE(std::holds_alternative<Cli>(schema.outcome)) << schema.err;
  const auto& all = std::get<SchemaCommand>(std::get<Cli>(schema.outcome).command);
  EXPECT_FALSE(all.command.has_value());
  EXPECT_EQ(all.format, OutputFormat::Json);

  const Parsed named = parse({"schema", "Material_export_hlsl", "--format", "text"});
  ASSERT_TRUE(std::holds_alternative<Cli>(named.outcome)) << named.err;
  const auto& one = std::get<SchemaCommand>(std::get<Cli>(named.outcome).command);
  EXPECT_EQ(one.command, std::optional<std::string>("Material_export_hlsl"));
  EXPECT_EQ(one.format, OutputFormat::Text);
}

TEST(CommandLine, InvokeKeepsValuesAsTyped) {
  // The tool name keeps its leading space. An empty --args-json value counts as given.
  const Parsed empty_json = parse({"invoke", " material_export_hlsl", "--args-json", "", "--compact"});
  ASSERT_TRUE(std::holds_alternative<Cli>(empty_json.outcome)) << empty_json.err;
  const auto& invoke = std::get<InvokeCommand>(std::get<Cli>(empty_json.outcome).command);
  EXPECT_EQ(invoke.command, " material_export_hlsl");
  EXPECT_EQ(invoke.args_json, std::optional<std::string>(""));
  EXPECT_FALSE(invoke.args_file.has_value());
  EXPECT_TRUE(invoke.compact);

  // An empty value after "=" is the value; the next word stays what it is.
  const Parsed inline_empty = parse({"invoke", "x", "--args-json=", "--compact"});
  ASSERT_TRUE(std::holds_alternative<Cli>(inline_empty.outcome)) << inline_empty.err;
  const auto& empty = std::get<InvokeCommand>(std::get<Cli>(inline_empty.outcome).command);
  EXPECT_EQ(empty.args_json, std::optional<std::string>(""));
  EXPECT_TRUE(empty.compact);
  // A word after --args-json is its value even when it looks like an option, so --compact stays
  // false here.
  const Parsed value_like_flag = parse({"invoke", "x", "--args-json", "--compact=1"});
  ASSERT_TRUE(std::holds_alternative<Cli>(value_like_flag.outcome)) << value_like_flag.err;
  EXPECT_EQ(std::get<InvokeCommand>(std::get<Cli>(value_like_flag.outcome).command).args_json,
            std::optional<std::string>("--compact=1"));

  const Parsed file = parse({"invoke", "x", "--args-file", "./a/../b.json"});
  ASSERT_TRUE(std::holds_alternative<Cli>(file.outcome)) << file.err;
  const auto& from_file = std::get<InvokeCommand>(std::get<Cli>(file.outcome).command);
  EXPECT_FALSE(from_file.args_json.has_value());
  EXPECT_EQ(from_file.args_file->string(), "./a/../b.json");
  EXPECT_FALSE(from_file.compact);
}

// The plain forms are read without the parser; what they give must be what the
// parser gives, and the forms a run usually has must be among them.
struct PlainCase {
  const char* label;
  std::vector<const char*> args;
  bool plain;  // read without the parser
};
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.label; }

class PlainCommandLine : public ::testing::TestWithParam<PlainCase> {};

// nullopt means the plain reader declines and leaves the line to the full parser. When it accepts,
// the resulting Cli must compare equal to the full parser's.
TEST_P(PlainCommandLine, ReadsAsTheParserDoes) {
  std::vector<const char*> args = GetParam().args;
  args.insert(args.begin(), "kesto-material-cli");
  const int argc = static_cast<int>(args.size());
  const std::optional<Cli> plain = parse_plain_command_line(argc, args.data());
  ASSERT_EQ(plain.has_value(), GetParam().plain);
  if (!plain) return;
  std::ostringstream out;
  std::ostringstream err;
  const auto full = parse_command_line_in_full(argc, args.data(), out, err);
  ASSERT_TRUE(std::holds_alternative<Cli>(full)) << err.str();
  EXPECT_TRUE(std::get<Cli>(full) == *plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainCommandLine,
    ::testing::Values(
        PlainCase{"list_tools", {"list-tools"}, true},
        PlainCase{"list_tools_json", {"list-tools", "--format", "json"}, true},
        PlainCase{"list_tools_text", {"list-tools", "--format", "text"}, true},
        PlainCase{"schema_all", {"schema"}, true},
        PlainCase{"schema_one", {"schema", "material_parse_template"}, true},
        PlainCase{"schema_format_first", {"schema", "--format", "text", "material.parse_template"}, true},
        PlainCase{"schema_number_like", {"schema", "5"}, true},
        PlainCase{"invoke_bare", {"invoke", "material_engine_metadata"}, true},
        PlainCase{"invoke_args_json", {"invoke", "x", "--args-json", "{\"a\": [1]}", "--compact"}, true},
        PlainCase{"invoke_options_first", {"invoke", "--compact", "--args-file", "a.json", "x"}, true},
        PlainCase{"invoke_space_in_name", {"invoke", " x", "--args-json", ""}, true},
        PlainCase{"invoke_value_like_option", {"invoke", "x", "--args-json", "--compact"}, true},
        PlainCase{"invoke_value_like_command", {"invoke", "x", "--args-file", "schema"}, true},
        PlainCase{"invoke_value_like_mark", {"invoke", "x", "--args-json", "--"}, true},
        PlainCase{"invoke_value_with_equals", {"invoke", "x", "--args-json", "--compact=1"}, true},
        // Left to the parser: answers, errors and the forms it reads its own way.
        PlainCase{"no_command", {}, false},
        PlainCase{"help", {"help", "invoke"}, false},
        PlainCase{"list_tools_help", {"list-tools", "--help"}, false},
        PlainCase{"list_tools_positional", {"list-tools", "x"}, false},
        PlainCase{"list_tools_terminator", {"list-tools", "++"}, false},
        PlainCase{"format_inline", {"list-tools", "--format=json"}, false},
        PlainCase{"format_unknown", {"list-tools", "--format", "JSON"}, false},
        PlainCase{"format_twice", {"schema", "--format", "json", "--format", "json"}, false},
        PlainCase{"format_without_value", {"schema", "--format"}, false},
        PlainCase{"schema_two_names", {"schema", "a", "b"}, false},
        PlainCase{"schema_mark", {"schema", "--", "x"}, false},
        PlainCase{"schema_negative_number", {"schema", "-5"}, false},
        PlainCase{"schema_command_name", {"schema", "invoke"}, false},
        PlainCase{"invoke_without_tool", {"invoke", "--compact"}, false},
        PlainCase{"invoke_empty_tool", {"invoke", ""}, false},
        PlainCase{"invoke_both_sources", {"invoke", "x", "--args-json", "{}", "--args-file", "a"}, false},
        PlainCase{"compact_twice", {"invoke", "x", "--compact", "--compact"}, false},
        PlainCase{"compact_with_value", {"invoke", "x", "--compact=true"}, false},
        PlainCase{"args_json_inline_empty", {"invoke", "x", "--args-json="}, false},
        PlainCase{"invoke_format", {"invoke", "x", "--format", "json"}, false},
        PlainCase{"invoke_short_option", {"invoke", "x", "-V"}, false}),
    jtf::testing::name_from(&PlainCase::label));

// ---- running ---------------------------------------------------------------------

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// By default standard input must not be read, so each test states what its input holds.
CliRun run(std::vector<const char*> args, StdinReader read_stdin = stdin_never_read()) {
  args.insert(args.begin(), "kesto-material-cli");
  std::ostringstream out;
  std::ostringstream err;
  // CliIo bundles both output streams and the stdin reader so cli_main can run without the
  // process's real streams.
  CliIo io{out, err, std::move(read_stdin)};
  const int status = cli_main(static_cast<int>(args.size()), args.data(), io);
  return {status, out.str(), err.str()};
}

TEST(CliMain, FailuresPrintTheReportOnceAndNothingElse) {
  // A failure exits with 1, leaves standard output empty, and writes "Error: " plus the report
  // once on standard error.
  const CliRun unknown = run({"invoke", "nope", "--args-json", "{}"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "Error: unknown material command: nope\n");

  // The args are checked before the tool name is resolved: the unknown tool is not reported
  // because "[1]" fails first.
  const CliRun args_first = run({"invoke", "nope", "--args-json", "[1]"});
  EXPECT_EQ(args_first.err, "Error: command args must be a JSON object\n");

  // With no option given, standard input supplies the text, and its parse failure is reported with
  // the reader's cause.
  const CliRun bad_json = run({"invoke", "nope"}, stdin_holding("{"));
  EXPECT_EQ(bad_json.status, 1);
  EXPECT_EQ(bad_json.err,
            "Error: parse JSON args\n\nCaused by:\n    " + jtf::parse_json("{").error().display() + "\n");
}

TEST(CliMain, ResultsEndWithOneLineFeed) {
  // The dotted tool name is accepted as well as the underscore form used below. Pretty output ends
  // with exactly one line feed.
  const CliRun pretty = run({"invoke", "material.engine_metadata"}, stdin_holding(std::nullopt));
  ASSERT_EQ(pretty.status, 0) << pretty.err;
  EXPECT_EQ(pretty.err, "");
  EXPECT_TRUE(pretty.out.starts_with("{\n  \""));
  EXPECT_TRUE(pretty.out.ends_with("}\n"));
  EXPECT_FALSE(pretty.out.ends_with("\n\n"));

  const CliRun compact = run({"invoke", "material_engine_metadata", "--compact", "--args-json", "{\"a\":1}"});
  ASSERT_EQ(compact.status, 0) << compact.err;
  // Compact output is a single line: its only line feed is the last character.
  EXPECT_EQ(compact.out.find('\n'), compact.out.size() - 1);
}

}  // namespace
}  // namespace kesto
