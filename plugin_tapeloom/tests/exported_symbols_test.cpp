// The library's dynamic symbol table holds the three entry points and nothing else.

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ExportedSymbols, OnlyTheThreeEntryPoints) {
  const std::string command = std::string("nm -D --defined-only '") + TAPELOOM_PLUGIN_PATH + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ASSERT_EQ(::pclose(pipe), 0) << output;

  // Lines read "<address> <type> <name>"; a versioned name would carry "@".
  std::set<std::string> names;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (!name.empty()) names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"_quorvanel_abi_version", "_quorvanel_plugin_create",
                                          "_quorvanel_plugin_destroy"}))
      << output;
}

}  // namespace
