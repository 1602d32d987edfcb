#pragma once
// A fresh folder per test, and whole-file reads and writes that fail the test
// (rather than return an error) when the file system says no.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

namespace jtf::testing {

// The bytes of the file at `path`; "" and a failed test when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file at `path` with `bytes`; its folder must exist.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

// A fresh empty folder under the system's temporary folder, removed with all
// it holds when the object goes.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `relative` inside the folder, as text.
  std::string operator/(std::string_view relative) const { return (path_ / relative).string(); }

  // Writes `content` to `relative`, making the folders on its way; returns its path.
  std::filesystem::path write(std::string_view relative, std::string_view content = {}) const {
    const std::filesystem::path target = path_ / relative;
    std::filesystem::create_directories(target.parent_path());
    write_file(target, content);
    return target;
  }
  std::filesystem::path folder(std::string_view relative) const {
    const std::filesystem::path target = path_ / relative;
    std::filesystem::create_directories(target);
    return target;
  }
  // A symbolic link at `relative` that leads to `target`, taken as written.
  void link(std::string_view relative, std::string_view target) const {
    std::filesystem::create_directories((path_ / relative).parent_path());
    std::filesystem::create_symlink(target, path_ / relative);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace jtf::testing
