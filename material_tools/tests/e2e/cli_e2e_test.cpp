// The program as a user meets it: statuses, streams and the exact texts of
// the command line, the argument intake and the error report.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "json_text_files/json.h"

namespace kesto::e2e {
namespace {

using jtf::Json;

// Builds a path under fixtures_dir()/cli and returns it as a string, for use as a program argument
// or with read_file.
std::string cli_fixture(const std::string& name) { return (fixtures_dir() / "cli" / name).string(); }

// Status 1 is the failure status. Standard output must be empty, and standard error must equal err
// byte for byte, including the "Error: " prefix and the final newline.
void expect_failure(const CliRun& run, const std::string& err) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, err);
}

// Usage errors exit with 2; the text is not pinned, only required to be non-empty, and it is
// printed if the status check fails.
void expect_usage_error(const CliRun& run) {
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err, "");
}

// ---- help, version, listings ---------------------------------------------------

TEST(Program, NoArgumentsShowsHelpOnStandardError) {
  // With no arguments, help goes to standard error with status 2, unlike --help, which the next
  // test sends to standard output with status 0.
  const CliRun run = run_cli({});
  expect_usage_error(run);
  EXPECT_NE(run.err.find("Kesto material tooling CLI for recipe validation, .mtp analysis, and HLSL export"),
            std::string::npos);
  EXPECT_NE(run.err.find("invoke"), std::string::npos);
}

TEST(Program, VersionAndHelpGoToStandardOutput) {
  for (const char* flag : {"--version", "-V"}) {
    const CliRun run = run_cli({flag});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "kesto-material-cli 0.1.0\n");
    EXPECT_EQ(run.err, "");
  }
  // Help can be asked for through the flag, the help subcommand, or a subcommand's own -h/--help,
  // and every form succeeds on standard output.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"help"}, {"help", "invoke"}, {"invoke", "--help"}, {"list-tools", "-h"}}) {
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.status, 0) << args.front();
    EXPECT_NE(run.out.find("Usage"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_NE(run_cli({"help", "invoke"}).out.find("--args-json"), std::string::npos);
}

TEST(ListTools, TextIsElevenGroupsOfThreeLines) {
  const CliRun run = run_cli({"list-tools"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, read_file(cli_fixture("list_tools.txt")));
  // Thirty-three newlines means eleven tools times three lines each; the next check shows the
  // lines end in LF only.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 33);
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  // Text is the default format, so naming it explicitly changes nothing.
  EXPECT_EQ(run_cli({"list-tools", "--format", "text"}).out, run.out);
}

TEST(ListTools, JsonIsTheDescriptorArray) {
  const CliRun run = run_cli({"list-tools", "--format", "json"});
  EXPECT_EQ(run.status, 0);
  // Pretty JSON output ends with exactly one newline after the closing bracket.
  ASSERT_TRUE(run.out.ends_with("]\n"));
  EXPECT_FALSE(run.out.ends_with("\n\n"));
  const Json tools = parse_or_fail(run.out);
  ASSERT_EQ(tools.size(), 11u);
  EXPECT_EQ(tools.front()["wire_name"], "material_validate_recipe");
  EXPECT_EQ(tools.back()["wire_name"], "material_list_editor_nodes");
  EXPECT_EQ(tools.back()["mcp_name"], "material.list_editor_nodes");
  // Keys print in byte order: description, input_schema, mcp_name, wire_name.
  const auto description = run.out.find("\"description\": \"Validate");
  const auto schema = run.out.find("\"input_schema\"");
  const auto mcp = run.out.find("\"mcp_name\": \"material.validate_recipe\"");
  const auto wire = run.out.find("\"wire_name\": \"material_validate_recipe\"");
  EXPECT_LT(description, schema);
  EXPECT_LT(schema, mcp);
  EXPECT_LT(mcp, wire);
  // schema with no tool name prints the same array as list-tools --format json, and even --format
  // text still prints that JSON.
  EXPECT_EQ(run_cli({"schema"}).out, run.out);
  EXPECT_EQ(run_cli({"schema", "--format", "text"}).out, run.out);
}

TEST(ListTools, FormatValuesAreExact) {
  // Format values are case-sensitive and must be whole: an empty value and a prefix are both
  // refused.
  for (const char* format : {"JSON", "Text", "", "jso"}) expect_usage_error(run_cli({"list-tools", "--format", format}));
  // A repeated option is refused even when both values are valid, and --compact belongs to invoke
  // only.
  expect_usage_error(run_cli({"list-tools", "--format", "json", "--format", "text"}));
  expect_usage_error(run_cli({"list-tools", "--compact"}));
  // The error text lists the allowed values.
  EXPECT_NE(run_cli({"list-tools", "--format", "JSON"}).err.find("text, json"), std::string::npos);
}

TEST(Schema, OneToolUnderEitherNameIsItsWholeDescriptor) {
  const CliRun dotted = run_cli({"schema", "material.export_hlsl"});
  EXPECT_EQ(dotted.status, 0);
  EXPECT_EQ(dotted.err, "");
  EXPECT_EQ(run_cli({"schema", "material_export_hlsl"}).out, dotted.out);
  EXPECT_EQ(run_cli({"schema", "material_export_hlsl", "--format", "text"}).out, dotted.out);
  ASSERT_TRUE(dotted.out.ends_with("}\n"));
  const Json descriptor = parse_or_fail(dotted.out);
  // The descriptor has exactly four keys, the row's three strings plus the built schema; the
  // runner is not printed.
  ASSERT_EQ(descriptor.size(), 4u);
  EXPECT_EQ(descriptor["wire_name"], "material_export_hlsl");
  EXPECT_EQ(descriptor["mcp_name"], "material.export_hlsl");
  EXPECT_EQ(descriptor["description"], "Export material-surface HLSL from a legacy .mtp without calling the engine.");
  EXPECT_EQ(descriptor["input_schema"]["properties"]["emit_files"]["default"], false);
}

TEST(Schema, UnknownNameIsAnError) {
  // Names are matched case-sensitively and untrimmed, and the message echoes the name exactly as
  // given, trailing space included.
  expect_failure(run_cli({"schema", "Material_export_hlsl"}),
                 "Error: unknown material command: Material_export_hlsl\n");
  expect_failure(run_cli({"schema", "material_export_hlsl "}), "Error: unknown material command: material_export_hlsl \n");
}

// ---- standard output ------------------------------------------------------------

// A result that cannot be written is a failure, whichever command printed it.
TEST(StandardOutput, AWriteThatFailsEndsWithStatusOne) {
  // On Linux, /dev/full opens for writing but every write fails with ENOSPC, which reports as os
  // error 28.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"invoke", "material_engine_metadata"},
      {"invoke", "material_engine_metadata", "--compact"},
      {"list-tools"},
      {"list-tools", "--format", "json"},
      {"schema"},
      {"schema", "material_export_hlsl"},
      {"--help"},
  };
  // --help is in the list, so even a failed help write turns its usual status 0 into 1.
  for (const auto& command : commands) {
    const CliRun run = run_cli_with_stdout(full, command);
    EXPECT_EQ(run.status, 1) << command.front();
    EXPECT_EQ(run.err, "Error: write standard output: No space left on device (os error 28)\n") << command.front();
  }
  ::close(full);
}

// A reader that has gone ends the program the conventional way, by SIGPIPE.
TEST(StandardOutput, AClosedPipeEndsTheProgramBySigpipe) {
  // The read end is closed before the program runs, so its first write to standard output has no
  // reader.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  const CliRun run = run_cli_with_stdout(ends[1], {"list-tools"});
  ::close(ends[1]);
  // The program must die by the signal rather than exit with a status.
  EXPECT_EQ(run.signal, SIGPIPE) << run.err;
}

// ---- argument intake ------------------------------------------------------------

TEST(InvokeIntake, EmptyArgsJsonIsAJsonError) {
  // Empty text, whether as a separate argument or in the = form, is parsed and fails as JSON
  // rather than counting as absent. The expected text is built from the JSON library's own error
  // for "", so its wording is not pinned here.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"invoke", "material_engine_metadata", "--args-json", ""},
           {"invoke", "material_engine_metadata", "--args-json="},
           {"invoke", "material_engine_metadata", "--args-json=", "--compact"}}) {
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.status, 1) << args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "Error: parse JSON args\n\nCaused by:\n    " + jtf::parse_json("").error().display() + "\n");
  }
}

TEST(InvokeIntake, ArgsFileFailuresNameThePathAsTyped) {
  // The program runs in fixtures/cli, so the relative path is printed exactly as typed, followed
  // by the OS error text and number.
  expect_failure(run_cli({"invoke", "material_engine_metadata", "--args-file", "no_such_args.json"}, "",
                         fixtures_dir() / "cli"),
                 "Error: read args file: no_such_args.json\n\nCaused by:\n    No such file or directory (os error 2)\n");
  // Opening "." succeeds, but reading a directory fails with os error 21.
  expect_failure(run_cli({"invoke", "material_engine_metadata", "--args-file", "."}, "", fixtures_dir() / "cli"),
                 "Error: read args file: .\n\nCaused by:\n    Is a directory (os error 21)\n");
}

TEST(InvokeIntake, ArgsFileIsAlwaysParsed) {
  // A blank file is parsed as it stands and fails, unlike blank standard input in the test below.
  const std::string blank = cli_fixture("blank_args.json");
  const CliRun run = run_cli({"invoke", "material_engine_metadata", "--args-file", blank});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("Error: parse JSON args\n\nCaused by:\n    ")) << run.err;

  const CliRun ok = run_cli({"invoke", "material_engine_metadata", "--args-file", cli_fixture("engine_metadata_args.json")});
  EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST(InvokeIntake, InvalidUtf8FileIsAReadError) {
  const ScratchDir dir;
  // These bytes are not valid UTF-8, and a file holding them is reported as a failure to read that
  // file, with its path, not as a JSON error.
  const auto file = dir.write("args.json", "{\"a\": \"\xC0\xAF\"}");
  expect_failure(run_cli({"invoke", "material_engine_metadata", "--args-file", file.string()}),
                 "Error: read args file: " + file.string() + "\n\nCaused by:\n    stream did not contain valid UTF-8\n");
}

TEST(InvokeIntake, BlankStandardInputIsAnEmptyObject) {
  // Blank standard input, Unicode white space included, counts as {}. Reading then fails on the
  // missing recipe, and the message carries the wire name.
  for (const char* input : {"", " \t\n\r\n", "\xE3\x80\x80\n"}) {
    const CliRun run = run_cli({"invoke", "material_validate_recipe"}, input);
    expect_failure(run, "Error: invalid material_validate_recipe args: missing field `recipe`\n");
  }
}

TEST(InvokeIntake, StandardInputFailures) {
  expect_failure(run_cli({"invoke", "material_engine_metadata"}, "[]"),
                 "Error: command args must be a JSON object\n");
  // Invalid UTF-8 on standard input gives a one-line error with no "Caused by" block, unlike the
  // file case.
  expect_failure(run_cli({"invoke", "material_engine_metadata"}, "{\"a\": \"\xFF\"}"),
                 "Error: stream did not contain valid UTF-8\n");
  // A leading byte order mark is not skipped, so parsing fails.
  const CliRun bom = run_cli({"invoke", "material_engine_metadata"}, "\xEF\xBB\xBF{}");
  EXPECT_EQ(bom.status, 1);
  EXPECT_TRUE(bom.err.starts_with("Error: parse JSON args\n\nCaused by:\n    ")) << bom.err;
}

TEST(InvokeIntake, OptionsWinOverStandardInput) {
  // --args-json is used and the [] on standard input is never looked at. A null recipe passes
  // reading and is refused by the tool's own message, which has no "invalid ... args" prefix.
  const CliRun run = run_cli({"invoke", "material_validate_recipe", "--args-json", "{\"recipe\": null}"}, "[]");
  expect_failure(run, "Error: recipe must be a JSON object\n");
}

TEST(InvokeIntake, NonObjectsAndTrailingTextAreRefused) {
  // Only an object is accepted; every other JSON type gets the same message.
  for (const char* text : {"[]", "null", "1", "\"x\"", "true"}) {
    expect_failure(run_cli({"invoke", "material_engine_metadata", "--args-json", text}),
                   "Error: command args must be a JSON object\n");
  }
  // A second value, trailing text and an empty member are all parse errors, compared against the
  // library's own message for the same text.
  for (const char* text : {"{} {}", "{}x", "{,}"}) {
    const CliRun run = run_cli({"invoke", "material_engine_metadata", "--args-json", text});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: parse JSON args\n\nCaused by:\n    " + jtf::parse_json(text).error().display() +
                           "\n");
  }
}

TEST(InvokeIntake, NestingOf127IsReadAnd128Refused) {
  // The object counts as one level and depth - 1 nested arrays follow, so depth 3 gives
  // {"a":[[]]}. Depth 127 reads and 128 is refused while parsing.
  const auto args_nested = [](int depth) {
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(run_cli({"invoke", "material_engine_metadata", "--args-json", args_nested(127)}).status, 0);
  const CliRun deep = run_cli({"invoke", "material_engine_metadata", "--args-json", args_nested(128)});
  EXPECT_EQ(deep.status, 1);
  EXPECT_TRUE(deep.err.starts_with("Error: parse JSON args\n\nCaused by:\n    ")) << deep.err;
}

TEST(InvokeIntake, UsageErrors) {
  // Refused: both argument sources at once, a repeated option, a value given to --compact, a
  // missing tool name, an extra positional argument, a bad --format and an unknown subcommand.
  expect_usage_error(run_cli({"invoke", "material_engine_metadata", "--args-json", "{}", "--args-file",
                              cli_fixture("engine_metadata_args.json")}));
  expect_usage_error(run_cli({"invoke", "material_engine_metadata", "--args-json", "{}", "--args-json", "{}"}));
  expect_usage_error(run_cli({"invoke", "material_engine_metadata", "--compact", "--compact"}));
  expect_usage_error(run_cli({"invoke", "material_engine_metadata", "--compact=false"}));
  expect_usage_error(run_cli({"invoke"}));
  expect_usage_error(run_cli({"invoke", "a", "b"}));
  expect_usage_error(run_cli({"schema", "--format", "yaml"}));
  expect_usage_error(run_cli({"frobnicate"}));
}

// ---- dispatch through the program ------------------------------------------------

TEST(Invoke, ArgumentsAreLookedAtBeforeTheToolName) {
  // The argument object is checked before the tool is looked up, so an unknown tool with [] still
  // reports the object error.
  expect_failure(run_cli({"invoke", "material_nothing", "--args-json", "[]"}),
                 "Error: command args must be a JSON object\n");
  expect_failure(run_cli({"invoke", "material_nothing", "--args-json", "{}"}),
                 "Error: unknown material command: material_nothing\n");
  // The dotted name is also matched case-sensitively.
  expect_failure(run_cli({"invoke", "Material.export_hlsl"}, "{}"),
                 "Error: unknown material command: Material.export_hlsl\n");
}

TEST(Invoke, ReadingErrorsNameTheWireName) {
  // The dotted name is used, but the reading error names the tool by its wire name.
  expect_failure(run_cli({"invoke", "material.create_instance", "--args-json", "{\"template_path\": \"a.mtp\"}"}),
                 "Error: invalid material_create_instance args: missing field `instance_path`\n");
  // A key given twice reaches the reading with its last value.
  expect_failure(
      run_cli({"invoke", "material_parse_template", "--args-json", R"({"template_path": 1, "template_path": null})"}),
      "Error: invalid material_parse_template args: invalid type: null, expected a string\n");
  // Types are strict: the integer 1 is not read as a boolean.
  expect_failure(run_cli({"invoke", "material_export_hlsl", "--args-json", R"({"emit_files": 1})"}),
                 "Error: invalid material_export_hlsl args: invalid type: integer `1`, expected a boolean\n");
}

TEST(Invoke, ToolFailuresAreTheMessageAlone) {
  // A handler's failure is printed as its message alone, without the "invalid ... args" prefix.
  expect_failure(run_cli({"invoke", "material_parse_template", "--args-json", R"({"template_path": "none/x.mtp"})"}),
                 "Error: template not found: none/x.mtp\n");
  expect_failure(run_cli({"invoke", "material_review_template"}, "{}"),
                 "Error: missing required field: template_path or template_content\n");
}

TEST(Invoke, CompactAndPrettyCarryTheSameResult) {
  // Pretty output comes from an object with an unknown key and compact output from empty standard
  // input; both must carry the same result, because engine metadata ignores its arguments.
  const CliRun pretty = run_cli({"invoke", "material_engine_metadata"}, "{\"anything\": [1]}");
  const CliRun compact = run_cli({"invoke", "material.engine_metadata", "--compact"}, "");
  ASSERT_EQ(pretty.status, 0) << pretty.err;
  ASSERT_EQ(compact.status, 0) << compact.err;
  EXPECT_EQ(pretty.err + compact.err, "");
  // Compact output is exactly one line.
  EXPECT_EQ(std::count(compact.out.begin(), compact.out.end(), '\n'), 1);
  EXPECT_TRUE(compact.out.ends_with("}\n"));
  // Pretty output opens with a two-space indent and closes with "}" on its own line.
  EXPECT_TRUE(pretty.out.starts_with("{\n  \""));
  EXPECT_TRUE(pretty.out.ends_with("\n}\n"));
  EXPECT_EQ(parse_or_fail(pretty.out), parse_or_fail(compact.out));
  EXPECT_EQ(parse_or_fail(compact.out)["schema"], "qv.material.engine_compat/v1alpha1");
}

TEST(Invoke, ParseTemplateSmoke) {
  const CliRun run = run_cli({"invoke", "material.parse_template", "--compact", "--args-json",
                              R"({"template_path": ")" + cli_fixture("minimal.mtp") + R"("})"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json result = parse_or_fail(run.out);
  EXPECT_EQ(result["schema"], "qv.material.parse_template.result/v1alpha1");
  EXPECT_TRUE(result["warnings"].is_array());
}

TEST(Invoke, ExportHlslSmoke) {
  // write_compact of the file text gives it as a quoted, escaped JSON string, which becomes the
  // value of template_content.
  const CliRun run = run_cli({"invoke", "material_export_hlsl"},
                             R"({"template_content": )" + jtf::write_compact(read_file(cli_fixture("minimal.mtp"))) +
                                 R"(, "template_label": "minimal.mtp"})");
  ASSERT_EQ(run.status, 0) << run.err;
  const Json result = parse_or_fail(run.out);
  EXPECT_EQ(result["schema"], "qv.material.export_hlsl.result/v1alpha1");
}

}  // namespace
}  // namespace kesto::e2e

namespace kesto::e2e {
namespace {

// Reads a fixture under fixtures_dir()/area and parses it, failing the test through parse_or_fail
// if it is not JSON.
Json fixture_json(const std::string& area, const std::string& name) {
  return parse_or_fail(read_file(fixtures_dir() / area / name));
}

// The whole printed result, not a smoke check: what a user gets for a real
// template and for the contract is exactly what was worked out by hand.
TEST(InvokeResults, ParseTemplatePrintsTheWholeSummary) {
  const std::string path = (fixtures_dir() / "template" / "full.mtp").string();
  const CliRun run = run_cli({"invoke", "material_parse_template", "--args-json",
                              jtf::write_compact(Json{{"template_path", path}})});
  ASSERT_EQ(run.status, 0) << run.err;
  Json expected = fixture_json("template", "full.expected.json");
  // The fixture cannot know where the tests run, so the template path is written into the expected
  // summary before comparing.
  expected["template"]["identity"]["template_path"] = path;
  EXPECT_EQ(parse_or_fail(run.out), expected);
  // Beyond equal values, the printed bytes must be exactly write_pretty's layout plus one newline.
  EXPECT_EQ(run.out, jtf::write_pretty(expected) + "\n");
}

TEST(InvokeResults, EngineMetadataPrintsTheWholeContract) {
  const CliRun run = run_cli({"invoke", "material_engine_metadata", "--compact"}, "{}");
  ASSERT_EQ(run.status, 0) << run.err;
  // The one compact line must equal the fixture re-serialised compactly, so key order and number
  // formatting are pinned too.
  EXPECT_EQ(run.out, jtf::write_compact(fixture_json("engine_contract", "engine_metadata.json")) + "\n");
}

}  // namespace
}  // namespace kesto::e2e
