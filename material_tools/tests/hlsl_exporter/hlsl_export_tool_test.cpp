/*
 * Runs export_template_hlsl end to end on fixture templates and checks the combined text, the
 * per-pass texts, the written files, the output paths, the serialized result and error reporting.
 * Each ExportToolTest case works in a fresh scratch folder that is also the current directory, so
 * relative output paths land inside it. The expected fixture texts carry an @SOURCE@ marker, which
 * replace_all swaps for the template path before comparing. Written files hold the returned text
 * plus one trailing newline. The combined file is written first, then each pass's vertex file and
 * then its pixel file.
 */
#include "hlsl_exporter/hlsl_export_tool.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "hlsl_test_support.h"
#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/scratch_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using testing::fixture_path;
using testing::read_fixture;
using jtf::testing::read_file;
using jtf::testing::write_file;

// Each search resumes just past the inserted text, so a replacement that contains the searched
// text is not scanned again.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A fresh folder per test, which is also the current directory during the test.
class ExportToolTest : public ::testing::Test {
 protected:
  // The working directory is process-wide, so TearDown must restore it after every test, or later
  // tests would resolve relative paths inside this folder.
  void SetUp() override {
    previous_cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_cwd_);
  }

  // Copies a fixture template into the test folder and returns its path.
  std::string copy_template(std::string_view fixture, std::string_view as) {
    // The fixture's parent folders are created first, as for 'materials/rock.mtp', so the default
    // output folder is derived from a nested path.
    const fs::path target = dir_ / as;
    fs::create_directories(target.parent_path());
    fs::copy_file(fixture_path(fixture), target);
    return target.string();
  }

  // Leaving output_dir as nullopt lets the tool pick its default folder. An empty string is a real
  // value that means the current directory.
  static ExportHlslArgs args_for(std::string path, bool emit_files = true,
                                 std::optional<std::string> output_dir = std::nullopt) {
    ExportHlslArgs args;
    args.template_path = std::move(path);
    args.emit_files = emit_files;
    args.output_dir = std::move(output_dir);
    return args;
  }

  // scratch_ must stay declared before dir_, because dir_ is initialised from scratch_.path() in
  // member order.
  jtf::testing::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  fs::path previous_cwd_;
};

// The template with two passes whose names must be turned into file names.
std::string passes_template(std::initializer_list<std::string_view> names) {
  // Each pass gets empty vertex and pixel statement lists, so only the pass names affect the
  // output file names.
  jtf::Json passes = jtf::Json::array();
  for (const auto name : names) {
    passes.push_back({{"RenderPass", std::string(name)},
                      {"VsCustomMaterialSurface", jtf::Json::array()},
                      {"PsCustomMaterialSurface", jtf::Json::array()}});
  }
  jtf::Json root = {{"Shader",
                          {{"MaterialSurface",
                            {{"AST",
                              {{"NameTable", jtf::Json::array()},
                               {"ValueTable", jtf::Json::array()},
                               {"MaterialSurfaceArray", std::move(passes)}}}}}}}};
  return jtf::write_pretty(root);
}

// The path is passed with surrounding spaces and a newline to show it is trimmed. The returned
// combined text lacks the file's final newline and ends with the four stage functions separated by
// blank lines. The default output folder is 'kesto-material-hlsl' beside the template. Pass file
// names lower the render pass and turn '/' into '_', so 'Shadow Pass/Main' gives 'shadow
// pass_main'. Entry names are fully sanitised instead.
TEST_F(ExportToolTest, RockTemplateGivesTheWholeExpectedTextAndItsFiles) {
  const std::string path = copy_template("rock.mtp", "materials/rock.mtp");
  const auto result = export_template_hlsl(args_for("  " + path + "\n"));
  ASSERT_TRUE(result.has_value()) << result.error().message;

  const std::string expected_file = replace_all(read_fixture("rock.material.hlsl"), "@SOURCE@", path);
  const std::string expected = expected_file.substr(0, expected_file.size() - 1);
  EXPECT_EQ(result->combined_hlsl, expected);
  ASSERT_EQ(result->passes.size(), 2u);
  EXPECT_TRUE(expected.ends_with("\n\n" + result->passes[0].vs_hlsl + "\n\n" + result->passes[0].ps_hlsl + "\n\n" +
                                 result->passes[1].vs_hlsl + "\n\n" + result->passes[1].ps_hlsl));
  EXPECT_TRUE(result->passes[0].vs_hlsl.starts_with("void EvaluateMaterialSurfaceVS_Forward("));
  EXPECT_TRUE(result->passes[1].ps_hlsl.starts_with("void EvaluateMaterialSurfacePS_Shadow_Pass_Main("));

  const std::string out_dir = (dir_ / "materials" / "kesto-material-hlsl").string();
  EXPECT_EQ(result->template_path, path);
  EXPECT_EQ(result->output_dir, out_dir);
  EXPECT_EQ(result->combined_hlsl_path, out_dir + "/rock.material.hlsl");
  EXPECT_EQ(read_file(out_dir + "/rock.material.hlsl"), expected_file);
  EXPECT_EQ(result->passes[1].render_pass, "Shadow Pass/Main");
  EXPECT_EQ(result->passes[1].vs_hlsl_path, out_dir + "/rock.shadow pass_main.vs.hlsl");
  EXPECT_EQ(read_file(out_dir + "/rock.shadow pass_main.ps.hlsl"), result->passes[1].ps_hlsl + "\n");
  EXPECT_EQ(read_file(out_dir + "/rock.forward.vs.hlsl"), result->passes[0].vs_hlsl + "\n");

  // files lists the combined file first, then a vs and a ps entry for each pass. Only the combined
  // entry has no render pass.
  ASSERT_EQ(result->files.size(), 5u);
  EXPECT_EQ(result->files[0].kind, "combined");
  EXPECT_FALSE(result->files[0].render_pass.has_value());
  EXPECT_EQ(result->files[1].kind, "vs");
  EXPECT_EQ(result->files[1].render_pass, "Forward");
  EXPECT_EQ(result->files[4].kind, "ps");
  EXPECT_EQ(result->files[4].path, out_dir + "/rock.shadow pass_main.ps.hlsl");
  ASSERT_EQ(result->warnings.size(), 2u);
  EXPECT_EQ(result->warnings[1].code, "hlsl.custom_function_external_dependencies");
  EXPECT_TRUE(result->errors.empty());
}

// A relative output_dir is used as given, so the listed paths stay relative to the current
// directory. Non-ASCII letters become '_' in entry names but stay in file names, where only ASCII
// letters are lowered ('W' to 'w').
TEST_F(ExportToolTest, EdgeTemplateCoversArrayFormsFallbacksAndNonAsciiNames) {
  const std::string path = copy_template("edge.mtp", "edge.mtp");
  const auto result = export_template_hlsl(args_for(path, true, "out"));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  const std::string expected_file = replace_all(read_fixture("edge.material.hlsl"), "@SOURCE@", path);
  EXPECT_EQ(result->combined_hlsl + "\n", expected_file);
  ASSERT_EQ(result->warnings.size(), 1u) << "no helper names in any definition";

  ASSERT_EQ(result->passes.size(), 2u);
  EXPECT_EQ(result->passes[1].render_pass, "\u00dcnder W\u00e4ter");
  EXPECT_EQ(result->passes[1].vs_entry, "EvaluateMaterialSurfaceVS__nder_W_ter");
  std::vector<std::string> listed;
  for (const auto& file : result->files) listed.push_back(file.kind + " " + file.path);
  EXPECT_EQ(listed, (std::vector<std::string>{"combined out/edge.material.hlsl", "vs out/edge.gbuffer.vs.hlsl",
                                              "ps out/edge.gbuffer.ps.hlsl", "vs out/edge.\u00dcnder w\u00e4ter.vs.hlsl",
                                              "ps out/edge.\u00dcnder w\u00e4ter.ps.hlsl"}));
  EXPECT_EQ(read_file(dir_ / "out" / "edge.\u00dcnder w\u00e4ter.ps.hlsl"), result->passes[1].ps_hlsl + "\n");
}

// With emit_files false and no passes, the combined text still matches the fixture's empty
// parameter section.
TEST_F(ExportToolTest, MinimalTemplateKeepsTheEmptyParameterSection) {
  const std::string path = copy_template("minimal.mtp", "minimal.mtp");
  const auto result = export_template_hlsl(args_for(path, false));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  const std::string expected = replace_all(read_fixture("minimal.material.hlsl"), "@SOURCE@", path);
  EXPECT_EQ(result->combined_hlsl + "\n", expected);
  EXPECT_TRUE(result->passes.empty());
}

// Without emit_files no path is filled and files stays empty. The given output_dir is still
// reported back but never created, so the folder holds only the copied template.
TEST_F(ExportToolTest, WithoutEmitFilesNothingIsWrittenAndOutputDirIsEchoed) {
  const std::string path = copy_template("rock.mtp", "rock.mtp");
  const auto result = export_template_hlsl(args_for(path, false, "never-created"));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_FALSE(result->emit_files_requested);
  EXPECT_EQ(result->output_dir, "never-created");
  EXPECT_FALSE(result->combined_hlsl_path.has_value());
  EXPECT_FALSE(result->passes[0].vs_hlsl_path.has_value());
  EXPECT_TRUE(result->files.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "only the template";

  // serialize_export_hlsl_result takes its record by value, so a copy is moved in. The keys
  // compare equal to this alphabetical list. Absent paths serialise as null, and an empty error
  // list serialises as an empty array.
  auto record = *result;
  const auto serialized = serialize_export_hlsl_result(std::move(record));
  ASSERT_TRUE(serialized.has_value());
  const jtf::Json& json = *serialized;
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"can_export_in_vesk", "combined_hlsl", "combined_hlsl_path",
                                            "emit_files_requested", "errors", "files", "hlsl_export_route", "ok",
                                            "output_dir", "passes", "reason", "schema", "template_path", "warnings"}));
  EXPECT_EQ(json["schema"], "qv.material.export_hlsl.result/v1alpha1");
  EXPECT_TRUE(json["combined_hlsl_path"].is_null());
  EXPECT_EQ(json["reason"],
            "Vesk-side AST exporter generated material-surface HLSL successfully. The output reconstructs parameter "
            "declarations, material-surface assignments, and custom function bodies without relying on the engine "
            "runtime.");
  // The byte length pins the exact reason text, including its spacing.
  EXPECT_EQ(json["reason"].get<std::string>().size(), 212u);
  EXPECT_EQ(json["hlsl_export_route"]["generator_api"], "qv_plugin_material::hlsl_exporter::export_hlsl");
  EXPECT_TRUE(json["passes"][0]["ps_hlsl_path"].is_null());
  EXPECT_EQ(json["passes"][1]["render_pass"], "Shadow Pass/Main");
  EXPECT_EQ(json["warnings"][0]["code"], "hlsl.material_surface_library_mode");
  EXPECT_TRUE(json["errors"].is_array() && json["errors"].empty());
}

// With content and no path, the template is labelled '<inline:attached.mtp>' and its stem is
// 'attached'. Output goes to a relative 'kesto-material-hlsl' folder under the current directory.
TEST_F(ExportToolTest, InlineContentWithoutPathWritesUnderTheCurrentDirectory) {
  ExportHlslArgs args;
  args.template_content = read_fixture("minimal.mtp");
  args.emit_files = true;
  const auto result = export_template_hlsl(args);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->template_path, "<inline:attached.mtp>");
  EXPECT_NE(result->combined_hlsl.find("// Template: attached\n// Source: <inline:attached.mtp>\n"), std::string::npos);
  EXPECT_EQ(result->output_dir, "kesto-material-hlsl");
  EXPECT_EQ(result->combined_hlsl_path, "kesto-material-hlsl/attached.material.hlsl");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "kesto-material-hlsl" / "attached.material.hlsl"));
  ASSERT_EQ(result->files.size(), 1u);
}

// template_label sets only the Template line. The Source line, the output folder and the stem come
// from template_path. Only the last extension is dropped, so 'stone.v2.mtp' gives 'stone.v2'.
TEST_F(ExportToolTest, InlineContentWithAPathTakesStemAndFolderFromThePath) {
  ExportHlslArgs args = args_for("sub/stone.v2.mtp");
  args.template_content = read_fixture("minimal.mtp");
  args.template_label = "label.mtp";
  const auto result = export_template_hlsl(args);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_NE(result->combined_hlsl.find("// Template: label\n// Source: sub/stone.v2.mtp\n"), std::string::npos);
  EXPECT_EQ(result->combined_hlsl_path, "sub/kesto-material-hlsl/stone.v2.material.hlsl");
}

// A bare file name has no folder, so the default output folder has no './' prefix. An empty
// output_dir writes the files straight into the current directory, and their paths carry no
// folder.
TEST_F(ExportToolTest, BarePathAndEmptyOutputDirUseTheCurrentDirectory) {
  copy_template("rock.mtp", "rock.mtp");
  const auto beside = export_template_hlsl(args_for("rock.mtp"));
  ASSERT_TRUE(beside.has_value()) << beside.error().message;
  EXPECT_EQ(beside->output_dir, "kesto-material-hlsl");
  EXPECT_EQ(beside->passes[0].ps_hlsl_path, "kesto-material-hlsl/rock.forward.ps.hlsl");

  const auto here = export_template_hlsl(args_for("rock.mtp", true, ""));
  ASSERT_TRUE(here.has_value()) << here.error().message;
  EXPECT_EQ(here->output_dir, "");
  EXPECT_EQ(here->combined_hlsl_path, "rock.material.hlsl");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "rock.forward.vs.hlsl"));
}

// The string_view length of 9 keeps the embedded NUL byte. ASCII letters are lowered, '/' and '\\'
// become '_', and each replaced character, even a multi-byte one, gives one '_'. 'forward' and
// 'Forward' map to the same files, so the last pass written decides their contents. The folder
// ends with 7 files: the combined one plus a vs and a ps file for each of three distinct stems.
TEST_F(ExportToolTest, PassFileNamesAreLoweredAndMadeSafe) {
  write_file(dir_ / "m.mtp", passes_template({"forward", "Forward", "A/b\\C", std::string_view("N\0l\x01\x7f\xc2\x85\xc3\x89", 9),
                                              "Forward"}));
  const auto result = export_template_hlsl(args_for((dir_ / "m.mtp").string(), true, (dir_ / "out").string()));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  const std::string out = (dir_ / "out").string() + "/";
  std::vector<std::string> listed;
  for (const auto& file : result->files) listed.push_back(file.kind + " " + file.render_pass.value_or("-") + " " + file.path);
  // As listed, files is ordered by the bytes of the render-pass name, uppercase before lowercase,
  // with one pair per distinct name, so the repeated 'Forward' appears once. The std::string
  // length of 13 is 'vs ' plus the 9-byte name plus a space.
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "combined - " + out + "m.material.hlsl",
                        "vs A/b\\C " + out + "m.a_b_c.vs.hlsl",
                        "ps A/b\\C " + out + "m.a_b_c.ps.hlsl",
                        "vs Forward " + out + "m.forward.vs.hlsl",
                        "ps Forward " + out + "m.forward.ps.hlsl",
                        std::string("vs N\0l\x01\x7f\xc2\x85\xc3\x89 ", 13) + out + "m.n_l___\xc3\x89.vs.hlsl",
                        std::string("ps N\0l\x01\x7f\xc2\x85\xc3\x89 ", 13) + out + "m.n_l___\xc3\x89.ps.hlsl",
                        "vs forward " + out + "m.forward.vs.hlsl",
                        "ps forward " + out + "m.forward.ps.hlsl",
                    }));
  EXPECT_EQ(result->passes[0].vs_hlsl_path, result->passes[1].vs_hlsl_path);
  EXPECT_EQ(read_file(out + "m.forward.vs.hlsl"), result->passes[4].vs_hlsl + "\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 7);
}

// The stem drops only the last extension, keeps a leading-dot name whole, ignores a trailing '/',
// and falls back to 'material' when there is no usable file name. The default folder sits beside
// the file, uses '.' when the path has no parent, and keeps doubled slashes.
TEST_F(ExportToolTest, FileStemAndDefaultFolderFollowThePathComponents) {
  EXPECT_EQ(hlsl_file_stem("dir/rock.mtp"), "rock");
  EXPECT_EQ(hlsl_file_stem("dir/.hidden"), ".hidden");
  EXPECT_EQ(hlsl_file_stem("dir/a.b.c"), "a.b");
  EXPECT_EQ(hlsl_file_stem("dir/rock.mtp/"), "rock");
  EXPECT_EQ(hlsl_file_stem("dir/.."), "material");
  EXPECT_EQ(hlsl_file_stem("/"), "material");
  EXPECT_EQ(default_hlsl_output_dir("/rock.mtp"), "/kesto-material-hlsl");
  EXPECT_EQ(default_hlsl_output_dir("/"), "./kesto-material-hlsl");
  EXPECT_EQ(default_hlsl_output_dir("a//b/rock.mtp"), "a//b/kesto-material-hlsl");
}

// label names the instance, blocked_is_file chooses between a file and a folder at that place, and
// message holds the expected error with @OUT@ standing for the output folder.
struct WriteFailure {
  const char* label;
  const char* blocked;  // a folder or file put in the way, relative to the test folder
  bool blocked_is_file;
  const char* message;
};
// Test names in CTest show the case, not its bytes.
void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.label; }

class WriteFailureTest : public ExportToolTest, public ::testing::WithParamInterface<WriteFailure> {};

// A file named 'hlsl' stops the output folder being created, and a folder named like an output
// file stops that write. Writing stops at the first failure with an Io error. Everything written
// before it stays on disk, which the second_ps case checks in write order.
TEST_P(WriteFailureTest, ReportsTheFailedStepAndKeepsWhatWasWritten) {
  const auto& c = GetParam();
  const std::string path = copy_template("rock.mtp", "rock.mtp");
  const fs::path blocked = dir_ / "out" / c.blocked;
  // For a blocking file only its parent is created here, and the file is written on the next line.
  // For a blocking folder the whole path is created.
  fs::create_directories(c.blocked_is_file ? blocked.parent_path() : blocked);
  if (c.blocked_is_file) write_file(blocked, "in the way");

  const auto result = export_template_hlsl(args_for(path, true, (dir_ / "out" / "hlsl").string()));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ToolErrorKind::Io);
  EXPECT_EQ(result.error().message, replace_all(c.message, "@OUT@", (dir_ / "out" / "hlsl").string()));
  if (std::string_view(c.label) == "second_ps") {
    for (const char* written : {"rock.material.hlsl", "rock.forward.vs.hlsl", "rock.forward.ps.hlsl",
                                "rock.shadow pass_main.vs.hlsl"}) {
      EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / "hlsl" / written)) << written;
    }
  }
}

// The expected texts use the Linux error numbers 20 and 21 for not-a-directory and is-a-directory.
INSTANTIATE_TEST_SUITE_P(
    Steps, WriteFailureTest,
    ::testing::Values(
        WriteFailure{"dir_is_file", "hlsl", true, "create HLSL output dir '@OUT@': Not a directory (os error 20)"},
        WriteFailure{"combined", "hlsl/rock.material.hlsl", false, "write combined HLSL '@OUT@/rock.material.hlsl': Is a directory (os error 21)"},
        WriteFailure{"first_vs", "hlsl/rock.forward.vs.hlsl", false, "write VS HLSL '@OUT@/rock.forward.vs.hlsl': Is a directory (os error 21)"},
        WriteFailure{"second_ps", "hlsl/rock.shadow pass_main.ps.hlsl", false,
                     "write PS HLSL '@OUT@/rock.shadow pass_main.ps.hlsl': Is a directory (os error 21)"}),
    jtf::testing::name_from(&WriteFailure::label));

// Each case fails before any output is written, so the output folder given is never created. A
// missing file gives NotFound. The last case fails on a vertex statement that reads value 0 of an
// empty value table.
TEST_F(ExportToolTest, EarlierStageErrorsReachTheCallerUnchanged) {
  struct Case {
    std::string path;
    std::optional<std::string> content;
    ToolErrorKind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt, ToolErrorKind::InvalidInput, "missing required field: template_path or template_content"},
      {"missing.mtp", std::nullopt, ToolErrorKind::NotFound, "template not found: missing.mtp"},
      {"", "[1]", ToolErrorKind::InvalidInput, ".mtp root is not an object"},
      {"", R"({"Shader": {"MaterialSurface": {}}})", ToolErrorKind::InvalidInput,
       ".mtp Shader.MaterialSurface.AST payload is missing"},
      {"", R"({"Shader": {"MaterialSurface": {"AST": {"NameTable": 1}}}})", ToolErrorKind::InvalidInput,
       "parse material AST: invalid type: integer `1`, expected a sequence"},
      {"", R"({"Shader": {"MaterialSurface": {"AST": {"NameTable": [], "ValueTable": [], "MaterialSurfaceArray": [
          {"RenderPass": "P", "VsCustomMaterialSurface": [{"type": "value", "index": 0}], "PsCustomMaterialSurface": []}]}}}})",
       ToolErrorKind::InvalidInput, "value table index out of range: 0"},
  };
  for (const auto& c : cases) {
    ExportHlslArgs args = args_for(c.path);
    args.template_content = c.content;
    args.output_dir = (dir_ / "never").string();
    const auto result = export_template_hlsl(args);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().kind, c.kind) << c.message;
    EXPECT_EQ(result.error().message, c.message);
  }
  EXPECT_FALSE(fs::exists(dir_ / "never"));
}

}  // namespace
}  // namespace kesto
