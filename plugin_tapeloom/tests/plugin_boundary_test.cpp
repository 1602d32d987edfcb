// The plug-in's exports, its operation table and on_load, driven through the
// real library as a host drives them.

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"
#include "json_text_files/json.h"

namespace tapeloom_test {
namespace {

using tapeloom_host::FailurePlan;

const std::vector<std::string> kCommands = {"tapeloom_list_recents", "tapeloom_load_story", "tapeloom_save_story",
                                            "tapeloom_remove_recent"};

// The create export hands back a fixed placeholder handle rather than an allocation. Two calls
// give the same object pointer, whose value is 1, and the same table. The table head lists no
// release function, a size of 0 and an alignment of 1, so the host has nothing to free. Destroying
// such a handle, even one with a null object, is expected simply to return.
TEST(PluginExports, CreateAndDestroyAllocateAndReleaseNothing) {
  auto library = tapeloom_host::PluginLibrary::open(TAPELOOM_PLUGIN_PATH);
  ASSERT_TRUE(library.has_value()) << (library ? "" : library.error());
  const auto& plugin = **library;
  EXPECT_EQ(plugin.abi_version(), 1u);

  // Two creates are compared rather than one, to show that no call makes an object of its own.
  const QvPluginHandle first = plugin.create_export()();
  const QvPluginHandle second = plugin.create_export()();
  EXPECT_EQ(first.obj, reinterpret_cast<void*>(std::uintptr_t{1}));
  EXPECT_EQ(first.obj, second.obj);
  EXPECT_EQ(first.table, second.table);
  EXPECT_EQ(first.table->head.release, nullptr);
  EXPECT_EQ(first.table->head.size, 0u);
  EXPECT_EQ(first.table->head.align, 1u);

  // Neither handle is freed: the placeholder object would make ASan fail here.
  plugin.destroy_export()(first);
  plugin.destroy_export()(second);
  plugin.destroy_export()(QvPluginHandle{nullptr, first.table});
}

// Each metadata call returns newly owned texts, so the two id pointers differ. The second set is
// released with free_owned_text and the first is taken into std::string with take_text. This
// exercises both ways a host can end ownership, and any text left unreleased would remain
// allocated.
TEST(PluginExports, MetadataIsBuiltAfreshOnEachCall) {
  auto library = tapeloom_host::PluginLibrary::open(TAPELOOM_PLUGIN_PATH);
  ASSERT_TRUE(library.has_value());
  const QvPluginHandle handle = (*library)->handle();
  QvMetadata first = handle.table->metadata(handle.obj);
  QvMetadata second = handle.table->metadata(handle.obj);
  EXPECT_NE(first.id.ptr, second.id.ptr);
  EXPECT_EQ(first.value, 1u);
  // The capacity equals the 22 characters of the id checked below, so the owned text carries no
  // spare room.
  EXPECT_EQ(first.id.capacity, 22u);
  for (QvOwnedText* text : {&second.id, &second.name, &second.version, &second.description, &second.author}) {
    qvabi::free_owned_text(*text);
  }
  const tapeloom_host::PluginInfo info{qvabi::take_text(first.id),          qvabi::take_text(first.name),
                                       qvabi::take_text(first.version),     qvabi::take_text(first.description),
                                       qvabi::take_text(first.author),      first.value};
  EXPECT_EQ(info.id, "dev.quorvanel.tapeloom");
  EXPECT_EQ(info.name, "Tapeloom");
  EXPECT_EQ(info.version, "0.1.4");
  EXPECT_EQ(info.description, "Replay and narrate AI-assisted coding sessions.");
  EXPECT_EQ(info.author, "Quorvanel Team");
}

// Notifications of any JSON shape are accepted: null, a number, a string, a nested array and an
// object holding a negative fraction. Every workflow step is refused with kind 6 and the
// operation's name as message, whatever ids are passed (UINT64_MAX, 7). on_unload still succeeds
// after these calls.
TEST(PluginExports, RefusesWorkflowStepsAndAcceptsAnyNotification) {
  auto library = tapeloom_host::PluginLibrary::open(TAPELOOM_PLUGIN_PATH);
  ASSERT_TRUE(library.has_value());
  const auto& plugin = **library;
  for (const char* text : {"null", "0", "\"x\"", "[1,{\"a\":[\"deep\"]}]", "{\"k\":-1.5}"}) {
    const Json value = parse_or_fail(text);
    EXPECT_TRUE(plugin.notify(value).has_value()) << text;
    auto step = plugin.execute_workflow_step(UINT64_MAX, 7, value);
    ASSERT_FALSE(step.has_value()) << text;
    EXPECT_EQ(step.error().kind, 6u);
    EXPECT_EQ(step.error().message, "execute_workflow_step");
  }
  EXPECT_TRUE(plugin.on_unload().has_value());
}

// Builds the exact column text on_load passes to create_table. It starts with a newline. Each
// column then gets a line of 12 spaces, its name padded to 11 characters, its definition and a
// newline, and the text ends with 12 more spaces.
std::string expected_columns() {
  const std::pair<const char*, const char*> columns[] = {{"id", "TEXT PRIMARY KEY,"},
                                                         {"path", "TEXT NOT NULL UNIQUE,"},
                                                         {"title", "TEXT NOT NULL,"},
                                                         {"opened_at", "TEXT NOT NULL"}};
  std::string text = "\n";
  for (const auto& [name, definition] : columns) {
    std::string padded = name;
    // resize pads short names with spaces. The longest name, opened_at, has 9 characters, so no
    // name is cut.
    padded.resize(11, ' ');
    text += std::string(12, ' ') + padded + definition + "\n";
  }
  return text + std::string(12, ' ');
}

// A fresh load calls create_table once, with the logical name and the host's prefixed table name.
// It registers the commands in kCommands order, logs one line at level 2 and executes no SQL
// statement.
TEST(PluginOnLoad, CreatesTheTableRegistersFourCommandsAndLogs) {
  ScratchDir scratch;
  auto host = loaded_host(scratch);
  ASSERT_TRUE(host);
  const auto& session = host->session();
  ASSERT_EQ(session.create_table_calls.size(), 1u);
  EXPECT_EQ(session.create_table_calls[0].name, "recents");
  EXPECT_EQ(session.create_table_calls[0].table, "plugin_dev_quorvanel_tapeloom_recents");
  // 174 is 1 leading newline, plus four lines of 12 + 11 + 1 characters (96) with definitions of
  // 17, 21, 14 and 13 characters (65), plus the 12 trailing spaces.
  EXPECT_EQ(session.create_table_calls[0].columns.size(), 174u);
  EXPECT_EQ(session.create_table_calls[0].columns, expected_columns());
  EXPECT_EQ(host->command_names(), kCommands);
  ASSERT_EQ(session.log_lines.size(), 1u);
  EXPECT_EQ(session.log_lines[0].level, 2);
  EXPECT_EQ(session.log_lines[0].text, "Tapeloom plugin loaded");
  EXPECT_TRUE(session.statements.empty());
}

// The inner block ends the first host before the second opens the same scratch database, so the
// second on_load meets a table that already exists and must still succeed.
TEST(PluginOnLoad, LoadsAgainOnADatabaseThatHasTheTable) {
  ScratchDir scratch;
  { auto first = loaded_host(scratch); }
  auto second = loaded_host(scratch);
  ASSERT_TRUE(second);
  EXPECT_EQ(run_ok(*second, "tapeloom_list_recents", Json::object()), Json::array());
}

// Because nothing is registered or logged after create_table fails, create_table must come first
// in on_load. Its error reaches the host with the host's own kind and message.
TEST(PluginOnLoad, CreateTableFailureIsReturnedAsIsAndStopsTheLoad) {
  ScratchDir scratch;
  auto host = open_host(scratch, FailurePlan{.create_table = true});
  auto loaded = host->load_plugin(TAPELOOM_PLUGIN_PATH);
  ASSERT_FALSE(loaded.has_value());
  ASSERT_TRUE(loaded.error().plugin_error.has_value());
  EXPECT_EQ(loaded.error().plugin_error->kind, tapeloom_host::kInjectedErrorKind);
  EXPECT_EQ(loaded.error().plugin_error->message, "injected create_table failure");
  EXPECT_TRUE(host->command_names().empty());
  EXPECT_EQ(host->session().register_calls, 0u);
  EXPECT_TRUE(host->session().log_lines.empty());
}

// The failing third register stops on_load. register_calls of 3 shows the fourth is never tried.
// The missing log line shows that logging comes only after every registration. The two commands
// already registered keep working, here with null arguments.
TEST(PluginOnLoad, ThirdRegisterFailureKeepsTheFirstTwoAndStops) {
  ScratchDir scratch;
  auto host = open_host(scratch, FailurePlan{.register_call = 3});
  auto loaded = host->load_plugin(TAPELOOM_PLUGIN_PATH);
  ASSERT_FALSE(loaded.has_value());
  ASSERT_TRUE(loaded.error().plugin_error.has_value());
  EXPECT_EQ(loaded.error().plugin_error->kind, tapeloom_host::kInjectedErrorKind);
  EXPECT_EQ(loaded.error().plugin_error->message, "injected register failure");
  EXPECT_EQ(host->command_names(), (std::vector<std::string>{kCommands[0], kCommands[1]}));
  EXPECT_EQ(host->session().register_calls, 3u) << "the fourth register must not be attempted";
  EXPECT_TRUE(host->session().log_lines.empty());
  // What was registered stays usable.
  EXPECT_EQ(run_ok(*host, "tapeloom_list_recents", Json()), Json::array());
}

// A second on_load on a loaded host meets a registry that refuses the first duplicate name. That
// refusal is returned with the registry's kind and message, unchanged.
TEST(PluginOnLoad, ARefusedRegistrationIsTheHostsError) {
  ScratchDir scratch;
  auto host = loaded_host(scratch);
  ASSERT_TRUE(host);
  // Registering the same commands again: our registry refuses the first name.
  auto again = host->plugin()->on_load(host->host_context(), host->registry_ref());
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, tapeloom_host::kRegistryErrorKind);
  EXPECT_EQ(again.error().message, "command already registered: tapeloom_list_recents");
}

// The third argument picks which of three handler-table entries the host calls. Each entry must
// run the same command, and removing an unknown id still answers {"ok": true}.
TEST(PluginCommands, EveryEntryOfAHandlerTableRunsTheCommand) {
  ScratchDir scratch;
  auto host = loaded_host(scratch);
  ASSERT_TRUE(host);
  for (std::size_t entry = 0; entry < 3; ++entry) {
    auto removed = host->run_command("tapeloom_remove_recent", Json{{"id", "none"}}, entry);
    ASSERT_TRUE(removed.has_value()) << entry;
    EXPECT_EQ(*removed, (Json{{"ok", true}}));
  }
}

}  // namespace
}  // namespace tapeloom_test
