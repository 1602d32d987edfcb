/*
 * Provides the helpers the plug-in tests share: opening a host on "host.sqlite" in the scratch
 * folder and loading the plug-in into it, running commands that fail the test on an unexpected
 * outcome, copying the plug-in library into two folders, and reading the recents table from that
 * same database file. Each helper reports trouble through EXPECT checks and returns an empty or
 * null value, so the test keeps running.
 */
#include "test_support.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include "json_text_files/json.h"

namespace tapeloom_test {

std::unique_ptr<tapeloom_host::Host> open_host(const ScratchDir& scratch, tapeloom_host::FailurePlan failures) {
  auto host = tapeloom_host::Host::open({scratch / "host.sqlite", false, failures});
  EXPECT_TRUE(host.has_value()) << (host ? "" : host.error());
  // After marking the test failed, a host that does not open yields null.
  return host ? std::move(*host) : nullptr;
}

std::unique_ptr<tapeloom_host::Host> loaded_host(const ScratchDir& scratch, tapeloom_host::FailurePlan failures) {
  auto host = open_host(scratch, failures);
  if (!host) return nullptr;
  auto loaded = host->load_plugin(TAPELOOM_PLUGIN_PATH);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message);
  // A failed plug-in load still returns the host, so only a failed open gives null.
  return host;
}

Json run_ok(tapeloom_host::Host& host, std::string_view command, const Json& args) {
  auto result = host.run_command(command, args);
  EXPECT_TRUE(result.has_value()) << command << " failed: "
                                  << (result ? "" : std::to_string(result.error().kind) + " " + result.error().message);
  return result ? std::move(*result) : Json();
}

qvabi::PluginError run_error(tapeloom_host::Host& host, std::string_view command, const Json& args) {
  auto result = host.run_command(command, args);
  EXPECT_FALSE(result.has_value()) << command << " succeeded: " << (result ? jtf::write_compact(*result) : "");
  // An unexpected success yields an error of kind 0 with an empty message.
  return result ? qvabi::PluginError{0, ""} : std::move(result).error();
}

std::array<std::string, 2> two_copies_of_plugin(const ScratchDir& scratch, Builds builds) {
  std::array<std::string, 2> copies;
  for (int n = 0; n < 2; ++n) {
    // With kNextRecordSecond, copy0 is the current build and copy1 the next-record build. With
    // kSame, both copies are the current build.
    const bool next_record = (builds == Builds::kNextRecordFirst && n == 0) ||
                             (builds == Builds::kNextRecordSecond && n == 1);
    const std::filesystem::path folder = scratch / ("copy" + std::to_string(n));
    // Both copies keep the library's file name, so only their folders tell them apart.
    const std::filesystem::path copy = folder / std::filesystem::path(TAPELOOM_PLUGIN_PATH).filename();
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed || !std::filesystem::copy_file(next_record ? TAPELOOM_NEXT_RECORD_PLUGIN_PATH : TAPELOOM_PLUGIN_PATH,
                                              copy, failed)) {
      // Any failure returns two empty paths.
      return {};
    }
    copies[n] = copy.string();
  }
  return copies;
}

Json recents_rows(const ScratchDir& scratch) {
  auto database = tapeloom_host::SqliteDatabase::open(scratch / "host.sqlite");
  EXPECT_TRUE(database.has_value());
  if (!database) return Json();
  auto rows = (*database)->query(
      "SELECT id, path, title, opened_at FROM plugin_dev_quorvanel_tapeloom_recents ORDER BY id");
  EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error());
  Json list = Json::array();
  // A failed query gives an empty array, while a failed open gives a default Json.
  if (!rows) return list;
  for (const auto& row : *rows) {
    Json object = Json::object();
    // Each column name becomes a key of the row's object.
    for (const auto& [column, value] : row) object[column] = value;
    list.push_back(std::move(object));
  }
  return list;
}

}  // namespace tapeloom_test
