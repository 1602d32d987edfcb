#pragma once
// A throw-away folder for walk and handler tests, with files, folders and
// symbolic links made on demand.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kesto::testing_tree {

class TestTree {
 public:
  TestTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-catalog-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TestTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;

  std::string root() const { return root_.string(); }
  std::string path(std::string_view relative) const { return (root_ / relative).string(); }

  void file(std::string_view relative, std::string_view content = {}) const {
    const auto target = root_ / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  void folder(std::string_view relative) const { std::filesystem::create_directories(root_ / relative); }
  // `link` (relative to the tree) leads to `target`, taken as written.
  void link(std::string_view link, std::string_view target) const {
    std::filesystem::create_directories((root_ / link).parent_path());
    std::filesystem::create_symlink(target, root_ / link);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace kesto::testing_tree
