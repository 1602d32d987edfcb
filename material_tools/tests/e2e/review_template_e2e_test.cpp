// material_review_template as a user runs it: the whole review of one
// template, the HLSL summary on request, and the failures that end a review.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "json_text_files/json.h"

namespace kesto::e2e {
namespace {

using jtf::Json;

// Fixtures for this suite sit in a "review" subfolder of the shared fixtures directory.
std::filesystem::path review_fixture(const std::string& name) { return fixtures_dir() / "review" / name; }

// Passes the tool arguments to the CLI's invoke command as one compact JSON string after
// --args-json. The default, empty working_dir is handed to run_cli unchanged.
CliRun review(const Json& args, const std::filesystem::path& working_dir = {}) {
  return run_cli({"invoke", "material_review_template", "--args-json", jtf::write_compact(args)}, {}, working_dir);
}

// A successful review must exit with status 0 and write nothing to stderr. Only then is its stdout
// returned, parsed as JSON.
Json review_ok(const Json& args, const std::filesystem::path& working_dir = {}) {
  const CliRun run = review(args, working_dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return parse_or_fail(run.out);
}

TEST(ReviewTemplateCli, WholeReviewOfOneTemplate) {
  // The label and goal carry leading and trailing spaces, so the expected fixture pins whatever
  // the tool makes of them.
  const Json result = review_ok({{"template_content", read_file(review_fixture("review.mtp"))},
                                 {"template_label", " review.mtp "},
                                 {"include_recipe", true},
                                 {"review_goal", "  texture reuse "}});
  // The whole result must equal the stored expected document. On a mismatch, the actual result is
  // printed in pretty form.
  EXPECT_EQ(result, parse_or_fail(read_file(review_fixture("review.expected.json")))) << jtf::write_pretty(result);
}

TEST(ReviewTemplateCli, HlslSummaryOnRequestWritesNoFile) {
  const ScratchDir dir;
  const auto path = dir.write("rock.mtp", read_file(fixtures_dir() / "hlsl" / "rock.mtp"));

  // Given an absolute path and no include_hlsl, the result has no hlsl member, reports
  // hlsl_checked false, and carries four context blocks.
  const Json without = review_ok({{"template_path", path.string()}});
  EXPECT_EQ(without["hlsl"], nullptr);
  EXPECT_EQ(without["summary"]["hlsl_checked"], false);
  EXPECT_EQ(without["ai_handoff"]["context_blocks"].size(), 4u);

  // This run gives a relative path, resolved against the scratch directory passed as the working
  // directory. With include_hlsl set, a fifth block of kind hlsl_summary appears at index 4.
  const Json with = review_ok({{"template_path", "rock.mtp"}, {"include_hlsl", true}}, dir.path());
  EXPECT_EQ(with["summary"]["hlsl_checked"], true);
  EXPECT_EQ(with["hlsl"]["included"], true);
  EXPECT_GE(with["hlsl"]["pass_count"].get<std::uint64_t>(), 1u);
  EXPECT_EQ(with["hlsl"]["warning_codes"][0], "hlsl.material_surface_library_mode");
  const Json& blocks = with["ai_handoff"]["context_blocks"];
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[4]["kind"], "hlsl_summary");
  EXPECT_NE(blocks[4]["content"].get<std::string>().find("- Included: yes\n- PassCount: "), std::string::npos);

  // After both runs, the scratch directory must hold only the template, with its bytes unchanged.
  // This shows that the HLSL summary wrote no file.
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"rock.mtp"});
  EXPECT_EQ(read_file(path), read_file(fixtures_dir() / "hlsl" / "rock.mtp"));
}

TEST(ReviewTemplateCli, FailuresEndTheReview) {
  // Reviewed alone in the first test, this fixture succeeds. With include_hlsl set, it must fail
  // on the missing AST payload, as the first case expects.
  const std::string no_ast = read_file(review_fixture("review.mtp"));
  const struct {
    Json args;
    std::string err;
  } cases[] = {
      {{{"template_content", no_ast}, {"include_hlsl", true}},
       "Error: .mtp Shader.MaterialSurface.AST payload is missing\n"},
      {{{"template_content", "[]"}, {"include_hlsl", true}}, "Error: .mtp root is not an object\n"},
      {{{"template_content", "{\"a\": }"}}, "Error: parse .mtp json: expected value at line 1 column 7\n"},
  };
  // Each failure must exit with status 1, print nothing to stdout, and write exactly its one
  // "Error: " line to stderr.
  for (const auto& test : cases) {
    const CliRun run = review(test.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, test.err);
  }
}

}  // namespace
}  // namespace kesto::e2e
