// Rewrites of a file where it stands: a failing producer, a folder that
// takes no new names, sparse files.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/files.h"
#include "json_text_files/in_child.h"
#include "json_text_files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Compares whole files without printing thousands of bytes on failure.
testing::AssertionResult holds(const fs::path& path, const std::string& bytes) {
  auto content = jtf::read_file_bytes(path);
  if (!content) return testing::AssertionFailure() << path << ": " << content.error();
  if (*content == bytes) return testing::AssertionSuccess();
  const auto differs = std::mismatch(content->begin(), content->end(), bytes.begin(), bytes.end()).first;
  return testing::AssertionFailure() << path << " holds " << content->size() << " bytes, not " << bytes.size()
                                     << ", first difference at " << (differs - content->begin());
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// How a producer fails part way, after handing some of its bytes.
enum class Failure { none, out_of_memory, exception, too_few_bytes };

constexpr std::size_t kPiece = 10000;

// Hands `bytes` in pieces; past half of them it fails as `failure` says.
jtf::StreamedContent produced(const std::string& bytes, Failure failure) {
  return {bytes.size(), [&bytes, failure](const jtf::PutPiece& put) {
            for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
              if (at >= bytes.size() / 2) {
                if (failure == Failure::out_of_memory) throw std::bad_alloc();
                if (failure == Failure::exception) throw std::runtime_error("the producer gave up");
                if (failure == Failure::too_few_bytes) return;
              }
              if (!put(std::string_view(bytes).substr(at, kPiece))) return;
            }
          }};
}

// What the writer said: "ok", its error, or what it threw.
std::string write_said(const fs::path& target, const jtf::StreamedContent& content) {
  try {
    auto done = jtf::write_whole_file(target.string(), content);
    return done ? "ok" : done.error();
  } catch (const std::exception& thrown) {
    return std::string("threw ") + thrown.what();
  }
}

// The roads a rewrite can take: a new file renamed over the target, and the
// three rewrites where it stands.
// A short new text of a hard-linked file waits for the commit in memory, a
// longer one in a temporary.
enum class Road {
  renamed_over,
  hard_linked,
  hard_linked_short_text,
  folder_takes_no_names,
  foreign_owner_in_sticky_folder
};

struct ProducerCase {
  std::string label;
  Road road;
  Failure failure;
  std::string said;
};
void PrintTo(const ProducerCase& c, std::ostream* out) { *out << c.label; }

std::vector<ProducerCase> producer_cases() {
  const std::pair<Road, std::string> roads[] = {
      {Road::renamed_over, "renamed over"},
      {Road::hard_linked, "hard linked"},
      {Road::hard_linked_short_text, "hard linked short text"},
      {Road::folder_takes_no_names, "folder takes no names"},
      {Road::foreign_owner_in_sticky_folder, "foreign owner in sticky folder"},
  };
  const struct {
    Failure failure;
    std::string label;
    std::string said;
  } failures[] = {
      {Failure::out_of_memory, "out of memory", "threw std::bad_alloc"},
      {Failure::exception, "exception", "threw the producer gave up"},
      {Failure::too_few_bytes, "too few bytes", "Input/output error (os error 5)"},
  };
  std::vector<ProducerCase> cases;
  for (const auto& [road, road_label] : roads) {
    for (const auto& failure : failures) {
      cases.push_back({road_label + " " + failure.label, road, failure.failure, failure.said});
    }
  }
  return cases;
}

class FailingProducerTest : public testing::TestWithParam<ProducerCase> {
 protected:
  jtf::testing::ScratchDir scratch_;
};

// A producer that fails part way, by an exception (out of memory among them)
// or by handing too few bytes, leaves the old bytes under every name, the mode
// as it was and nothing of its own in the folder; the failure reaches the
// caller as it happened, and the next write goes through.
TEST_P(FailingProducerTest, LeavesEveryNameWithItsOldBytesAndNoTemporary) {
  const ProducerCase& c = GetParam();
  const fs::path folder = scratch_.folder("folder");
  const fs::path target = folder / "template.mtp";
  std::string old_bytes(80000, 'o');
  for (std::size_t at = 0; at < old_bytes.size(); at += 97) old_bytes[at] = 'O';
  const std::string new_bytes(c.road == Road::hard_linked_short_text ? 30000 : 120000, 'n');
  jtf::testing::write_file(target, old_bytes);
  ::chmod(target.c_str(), 0640);
  std::vector<fs::path> names{target};

  // The writer runs in a child, dropping root for the user given.
  struct Writer {
    uid_t uid;
    gid_t gid;
  };
  std::optional<Writer> writer;
  const bool root = ::geteuid() == 0;
  const passwd* nobody = ::getpwnam("nobody");
  const group* nogroup = ::getgrnam("nogroup");
  if (c.road == Road::folder_takes_no_names || c.road == Road::foreign_owner_in_sticky_folder) {
    if (root && (nobody == nullptr || nogroup == nullptr)) GTEST_SKIP() << "no nobody:nogroup here";
    // Writers of other users must reach the folder through the scratch folder.
    ::chmod(scratch_.path().c_str(), 0755);
  }
  switch (c.road) {
    case Road::renamed_over:
      break;
    case Road::hard_linked:
    case Road::hard_linked_short_text:
      fs::create_hard_link(target, folder / "other-name.mtp");
      names.push_back(folder / "other-name.mtp");
      break;
    case Road::folder_takes_no_names:
      // Root ignores the folder's mode: the file's owner writes it.
      if (root) {
        ::chown(target.c_str(), nobody->pw_uid, nogroup->gr_gid);
        writer = Writer{nobody->pw_uid, nogroup->gr_gid};
      }
      ::chmod(folder.c_str(), 0555);
      break;
    case Road::foreign_owner_in_sticky_folder:
      if (!root) GTEST_SKIP() << "a file of another owner needs root";
      // Another user of the file's group may write it, but not rename over it.
      ::chown(target.c_str(), nobody->pw_uid, nogroup->gr_gid);
      ::chmod(target.c_str(), 0660);
      ::chmod(folder.c_str(), 01777);
      writer = Writer{nobody->pw_uid + 1000, nogroup->gr_gid};
      break;
  }
  const mode_t mode = mode_of(target);
  const std::vector<std::string> entries = names_in(folder);
  const auto write_as_writer = [&](Failure failure) {
    return jtf::testing::text_from_child([&] {
      if (writer && (::setgroups(0, nullptr) != 0 || ::setgid(writer->gid) != 0 || ::setuid(writer->uid) != 0)) {
        return std::string("<cannot become the writer>");
      }
      return write_said(target, produced(new_bytes, failure));
    });
  };

  EXPECT_EQ(write_as_writer(c.failure), c.said);
  for (const auto& name : names) EXPECT_TRUE(holds(name, old_bytes));
  EXPECT_EQ(mode_of(target), mode);
  EXPECT_EQ(names_in(folder), entries);

  EXPECT_EQ(write_as_writer(Failure::none), "ok");
  for (const auto& name : names) EXPECT_TRUE(holds(name, new_bytes));
  EXPECT_EQ(mode_of(target), mode);
  EXPECT_EQ(names_in(folder), entries);
  ::chmod(folder.c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Roads, FailingProducerTest, testing::ValuesIn(producer_cases()),
                         jtf::testing::name_from(&ProducerCase::label));

// A hard-linked sparse file of a gibibyte that holds two blocks of data.
constexpr off_t kSparseSize = off_t{1} << 30;
constexpr std::size_t kDataSize = 8192;

std::string sparse_head() { return std::string(kDataSize, 'h'); }
std::string sparse_tail() { return std::string(kDataSize, 't'); }

// Whether the file holds the sparse bytes (the head, zeros, the tail), read in
// steps rather than whole.
testing::AssertionResult holds_sparse_bytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return testing::AssertionFailure() << "cannot open " << path;
  const std::string head = sparse_head();
  const std::string tail = sparse_tail();
  const auto expected_at = [&](off_t offset) {
    const off_t tail_start = kSparseSize - static_cast<off_t>(kDataSize);
    if (offset < static_cast<off_t>(kDataSize)) return head[static_cast<std::size_t>(offset)];
    if (offset >= tail_start) return tail[static_cast<std::size_t>(offset - tail_start)];
    return '\0';
  };
  const std::string zeros(std::size_t{1} << 20, '\0');
  std::string buffer(zeros.size(), '\0');
  off_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
    if (got <= 0) break;
    const auto length = static_cast<std::size_t>(got);
    // Most of the file is the run of zeros between head and tail.
    const bool all_zeros = at >= static_cast<off_t>(kDataSize) &&
                           at + got <= kSparseSize - static_cast<off_t>(kDataSize);
    if (all_zeros && std::memcmp(buffer.data(), zeros.data(), length) == 0) {
      at += got;
      continue;
    }
    for (std::size_t k = 0; k < length; ++k) {
      if (buffer[k] != expected_at(at + static_cast<off_t>(k))) {
        ::close(fd);
        return testing::AssertionFailure() << path << " differs at " << at + static_cast<off_t>(k);
      }
    }
    at += got;
  }
  ::close(fd);
  if (at != kSparseSize) return testing::AssertionFailure() << path << " holds " << at << " bytes";
  return testing::AssertionSuccess();
}

off_t bytes_on_disk(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return static_cast<off_t>(info.st_blocks) * 512;
}

struct SparseCase {
  std::string label;
  bool small_file_system;  // a 50 MB tmpfs, far smaller than the file
};
void PrintTo(const SparseCase& c, std::ostream* out) { *out << c.label; }

class SparseRewriteTest : public testing::TestWithParam<SparseCase> {
 protected:
  void TearDown() override {
    if (mounted_) ::umount2(mounted_->c_str(), MNT_DETACH);
  }
  jtf::testing::ScratchDir scratch_;
  std::optional<fs::path> mounted_;
};

// The copy of the old bytes keeps the holes: a sparse file is rewritten on a
// file system that could never hold it filled, and a failed rewrite puts it
// back byte for byte, still sparse.
TEST_P(SparseRewriteTest, KeepsTheHolesOfTheCopyAndOfTheFilePutBack) {
  fs::path folder = scratch_.folder("folder");
  if (GetParam().small_file_system) {
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=50m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted_ = folder;
  }
  const fs::path target = folder / "sparse.bin";
  const fs::path other = folder / "other-name.bin";
  {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    ASSERT_GE(fd, 0);
    const std::string head = sparse_head();
    const std::string tail = sparse_tail();
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), kSparseSize - static_cast<off_t>(tail.size())),
              static_cast<ssize_t>(tail.size()));
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
  }
  if (bytes_on_disk(target) > (off_t{1} << 20)) GTEST_SKIP() << "this file system does not keep holes";
  fs::create_hard_link(target, other);
  const std::vector<std::string> entries = names_in(folder);

  const std::string new_bytes(65536, 'n');
  EXPECT_EQ(write_said(target, produced(new_bytes, Failure::out_of_memory)), "threw std::bad_alloc");
  EXPECT_TRUE(holds_sparse_bytes(target));
  EXPECT_LT(bytes_on_disk(target), off_t{1} << 20);
  EXPECT_EQ(names_in(folder), entries);

  EXPECT_EQ(write_said(target, produced(new_bytes, Failure::none)), "ok");
  EXPECT_TRUE(holds(target, new_bytes));
  EXPECT_TRUE(holds(other, new_bytes));
  EXPECT_EQ(mode_of(target), 0640);
  EXPECT_EQ(names_in(folder), entries);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SparseRewriteTest,
                         testing::Values(SparseCase{"scratch folder", false}, SparseCase{"small tmpfs", true}),
                         jtf::testing::name_from(&SparseCase::label));

}  // namespace
