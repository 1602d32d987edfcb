// A save interrupted by a signal that ends the host (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM) in a host that, like a real application, has another thread that
// blocks none of them: the kernel hands the signal to that thread, and the
// save must still leave the story all old or all new, with nothing hidden
// left beside it, and the host must still end of the signal.

#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/case_names.h"
#include "json_text_files/json.h"
#include "json_text_files/signalled_child.h"
#include "test_support.h"

namespace tapeloom_test {
namespace {

namespace fs = std::filesystem;
using jtf::testing::at_default_action;
using jtf::testing::hidden_names_in;

// Enough steps that the commit's renames or rewrites take a while.
constexpr int kSteps = 1000;

Json story(const std::string& version, int step_count = kSteps) {
  Json steps = Json::array();
  for (int n = 1; n <= step_count; ++n) {
    steps.push_back(Json{{"id", "s" + std::to_string(n)}, {"content", version + " text of step " + std::to_string(n)}});
  }
  return Json{{"title", version}, {"id", "interrupted"}, {"steps", std::move(steps)}};
}

enum class Shape { bundle_replaced, bundle_with_second_links, story_file_with_second_link };

struct Case {
  std::string label;
  Shape shape;
  int signal_number;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

std::vector<Case> cases() {
  const std::pair<Shape, std::string> shapes[] = {
      {Shape::bundle_replaced, "BundleReplaced"},
      {Shape::bundle_with_second_links, "BundleWithSecondLinks"},
      {Shape::story_file_with_second_link, "StoryFileWithSecondLink"},
  };
  const std::pair<int, std::string> signals[] = {
      {SIGHUP, "Sighup"}, {SIGINT, "Sigint"}, {SIGQUIT, "Sigquit"}, {SIGTERM, "Sigterm"}};
  std::vector<Case> all;
  for (const auto& [shape, shape_label] : shapes) {
    for (const auto& [signal_number, signal_label] : signals) {
      all.push_back(Case{shape_label + "_" + signal_label, shape, signal_number});
    }
  }
  return all;
}

// Gives every file under `from` a second name under `to`, as `cp -al` does.
void link_tree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.is_directory()) {
      link_tree(entry.path(), to / entry.path().filename());
    } else {
      fs::create_hard_link(entry.path(), to / entry.path().filename());
    }
  }
}

class InterruptedSave : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!at_default_action(GetParam().signal_number)) GTEST_SKIP() << "the signal is not at its default action here";
    const bool bundle = GetParam().shape != Shape::story_file_with_second_link;
    target_ = bundle ? scratch_ / "story.replay" : scratch_ / "story.json";
    watched_ = bundle ? target_ / "steps" : fs::path(scratch_.path());
    auto host = loaded_host(scratch_);
    ASSERT_TRUE(host);
    run_ok(*host, "tapeloom_save_story", Json{{"path", target_}, {"story", story("old")}});
    if (GetParam().shape == Shape::bundle_with_second_links) link_tree(target_, scratch_ / "snapshot.replay");
    if (GetParam().shape == Shape::story_file_with_second_link) fs::create_hard_link(target_, scratch_ / "backup.json");
  }

  // Forks the host that saves the new story; it has a second thread that
  // blocks nothing, and waits to be ended once the save is done.
  pid_t start_host() {
    const Json args{{"path", target_}, {"story", story("new")}};
    return jtf::testing::start_child(jtf::testing::SecondThread::idle, [&] {
      auto host = loaded_host(scratch_);
      if (!host || !host->run_command("tapeloom_save_story", args)) ::_exit(4);
      for (;;) ::pause();
    });
  }

  // Which story the files hold: "old" or "new" when every file holds the same
  // one, else what differs.
  std::string version_held() {
    if (GetParam().shape == Shape::story_file_with_second_link) {
      const std::string title = parse_or_fail(read_file(target_))["title"].get<std::string>();
      return read_file(scratch_ / "backup.json") == read_file(target_) ? title : "the two names differ";
    }
    const std::string version = parse_or_fail(read_file(target_ / "story.json"))["title"].get<std::string>();
    for (const auto& entry : fs::directory_iterator(target_ / "steps")) {
      const std::string text = read_file(entry.path());
      if (!text.starts_with(version + " ")) return entry.path().filename().string() + " is not " + version;
    }
    return version;
  }

  ScratchDir scratch_;
  fs::path target_;
  fs::path watched_;
};

TEST_P(InterruptedSave, ASignalDuringTheCommitWaitsUntilTheStoryIsWholeAndThenEndsTheHost) {
  const Case& c = GetParam();
  // The commit's first step: a new file renamed over an old one, or the copy
  // of a file's old bytes given its hidden name just before the file is
  // rewritten where it stands.
  const bool renamed = c.shape == Shape::bundle_replaced;
  jtf::testing::FolderEvents events(watched_, renamed ? IN_MOVED_TO : IN_CREATE);
  ASSERT_TRUE(events.watching());
  const pid_t child = start_host();
  ASSERT_GT(child, 0);
  const auto commit_step = [renamed](std::uint32_t, std::string_view name) {
    return renamed || (name.starts_with('.') && name.find(".old") != std::string_view::npos);
  };
  ASSERT_TRUE(events.wait_for(commit_step)) << "the save never reached its commit";
  ::kill(child, c.signal_number);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number)
      << "status " << jtf::testing::shell_status(status);

  EXPECT_EQ(version_held(), "new");
  EXPECT_EQ(hidden_names_in(watched_), std::vector<std::string>{});
  EXPECT_EQ(hidden_names_in(scratch_.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSave, ::testing::ValuesIn(cases()),
                         jtf::testing::name_from(&Case::label));

// The host's own dispositions are its own again once a call has returned:
// nothing of the plug-in's stays installed between calls.
TEST(SignalDispositions, AreTheHostsAgainAfterASave) {
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    if (!at_default_action(signal_number)) GTEST_SKIP() << "a signal is not at its default action here";
  }
  ScratchDir scratch;
  auto host = loaded_host(scratch);
  ASSERT_TRUE(host);
  // A bundle, saved twice: the second save replaces files and names temporaries.
  for (int round = 0; round < 2; ++round) {
    run_ok(*host, "tapeloom_save_story", Json{{"path", scratch / "story.replay"}, {"story", story("v", 3)}});
    run_ok(*host, "tapeloom_save_story", Json{{"path", scratch / "story.replay"}, {"story", story("w", 3)}});
  }
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    EXPECT_TRUE(at_default_action(signal_number)) << "signal " << signal_number;
  }
}

}  // namespace
}  // namespace tapeloom_test
