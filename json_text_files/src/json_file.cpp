// Reading a JSON document straight from its file, and keeping documents until
// the process ends.
//
// The file reader reads into pages of its own, checks each piece it reads as
// UTF-8 while the piece is still in the processor's cache, and gives the
// pages the parser has passed back to the system. Its plain twin is
// read_utf8_file followed by the parser on the whole text
// (bench/twins/json_file_reader.patch), which JsonFileTest compares it with.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>
#include <vector>

#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/member_reader.h"
#include "json_text_files/text.h"
#include "json_text_files/unique_fd.h"
#include "reader_core.h"

namespace jtf {
namespace {

// Files are read in pieces of this size, each checked as UTF-8 while in cache.
constexpr std::size_t kReadPiece = std::size_t{1} << 18;
// The reader gives back the text behind it in steps of about this size.
constexpr std::size_t kReleaseStep = std::size_t{1} << 18;

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// A file's bytes in pages of their own, so that the part the reader has passed
// can be unmapped while it reads the rest. The pages come straight from the
// system: no pass fills them before the bytes are read into them.
class FileText final : public internal::TextReleaser {
 public:
  FileText() = default;
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText() {
    if (data_ != nullptr) ::munmap(data_ + released_, capacity_ - released_);
  }

  // Reads everything `fd` yields; false with errno set on failure. The UTF-8
  // check runs on each piece right after it is read, while it is still in
  // the processor's cache.
  bool read_all(int fd, std::size_t size_hint) {
    // One byte more than the size, so the read that meets the end needs no growth.
    if (!grow(size_hint + 1)) return false;
    for (;;) {
      if (size_ == capacity_ && !grow(capacity_ * 2)) return false;
      const ssize_t got = ::read(fd, data_ + size_, std::min(capacity_ - size_, kReadPiece));
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (got == 0) {
        check_utf8_before(size_);
        return true;
      }
      size_ += static_cast<std::size_t>(got);
      check_utf8_before(start_of_open_sequence(size_));
    }
  }

  std::string_view text() const { return {data_, size_}; }
  bool valid_utf8() const { return valid_utf8_; }

  std::size_t release_before(std::size_t index) override {
    const std::size_t end = index / page_size() * page_size();
    if (end > released_) {
      const std::string_view gone(data_ + released_, end - released_);
      const auto lines = static_cast<std::size_t>(std::count(gone.begin(), gone.end(), '\n'));
      const std::size_t last_line_start = lines == 0 ? released_line_start_ : released_ + gone.rfind('\n') + 1;
      // Should the system refuse, the text simply stays.
      if (::munmap(data_ + released_, end - released_) != 0) return static_cast<std::size_t>(-1);
      released_lines_ += lines;
      released_line_start_ = last_line_start;
      released_ = end;
    }
    return index + kReleaseStep;
  }

  // internal::position_of_index on the whole text, also once its start is gone.
  std::pair<std::size_t, std::size_t> position_of(std::size_t index) const {
    // Errors lie at or after the token being read, never in the part given back.
    index = std::clamp(index, released_, size_);
    const std::string_view kept(data_ + released_, index - released_);
    const std::size_t newline = kept.rfind('\n');
    if (newline == std::string_view::npos) return {released_lines_ + 1, index - released_line_start_};
    const auto lines = static_cast<std::size_t>(std::count(kept.begin(), kept.begin() + newline, '\n'));
    return {released_lines_ + lines + 2, index - (released_ + newline + 1)};
  }

 private:
  bool grow(std::size_t at_least) {
    const std::size_t capacity = (at_least + page_size() - 1) / page_size() * page_size();
    // The bytes fill every page, so the pages are taken at once; the plain
    // twin takes them one fault at a time (bench/twins/map_populate.patch).
    void* data = data_ == nullptr ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)
                                  : ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (data == MAP_FAILED) return false;
    data_ = static_cast<char*>(data);
    capacity_ = capacity;
    return true;
  }

  // Where a UTF-8 sequence may still go on past `end`: before a lead byte
  // among the last three, else `end` (pieces cut there are valid exactly when
  // the whole is).
  std::size_t start_of_open_sequence(std::size_t end) const {
    for (std::size_t back = 1; back <= 3 && back <= end - checked_; ++back) {
      const auto byte = static_cast<unsigned char>(data_[end - back]);
      if (byte < 0x80) break;
      if (byte >= 0xC0) return end - back;
    }
    return end;
  }

  void check_utf8_before(std::size_t end) {
    if (valid_utf8_ && end > checked_) valid_utf8_ = is_valid_utf8(std::string_view(data_ + checked_, end - checked_));
    checked_ = end;
  }

  char* data_ = nullptr;
  std::size_t checked_ = 0;               // bytes checked as UTF-8
  bool valid_utf8_ = true;                // so far
  std::size_t capacity_ = 0;              // bytes mapped, whole pages
  std::size_t size_ = 0;                  // bytes read
  std::size_t released_ = 0;              // bytes unmapped from the start, whole pages
  std::size_t released_lines_ = 0;        // line feeds among them
  std::size_t released_line_start_ = 0;   // index after the last of those, else 0
};

Unexpected<JsonFileError> read_failure(std::string text) {
  JsonFileError error;
  error.kind = JsonFileError::Kind::Read;
  error.read_error = std::move(text);
  return make_unexpected(std::move(error));
}

DocumentStorage document_storage;

// Reached from here until the process ends, so leak checkers see them as kept, not lost.
bool keep_documents = false;
std::vector<Json>* kept_documents = nullptr;
constexpr std::size_t kKeptDocumentsRoom = 64;

}  // namespace

namespace {

Result<Json, JsonFileError> read_json_file_with(const std::filesystem::path& path, const MemberReader* member) {
  if (path_has_nul(path.native())) return read_failure(std::string(kNulInPathText));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return read_failure(system_error_text(errno));
  std::size_t size_hint = (std::size_t{1} << 16) - 1;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    size_hint = static_cast<std::size_t>(info.st_size);
  }
  FileText file;
  // A folder opens fine on Linux; the first read then fails with EISDIR.
  const bool read = file.read_all(fd.get(), size_hint);
  const int read_error = errno;
  fd.close();
  if (!read) return read_failure(system_error_text(read_error));
  if (!file.valid_utf8()) return read_failure(std::string(kInvalidUtf8Text));

  internal::Scanner scanner(file.text(), 0, kMaxNestingDepth);
  scanner.assume_valid_utf8();
  scanner.hand_back_text_to(file, kReleaseStep);
  if (member != nullptr) scanner.read_member_with(*member);
  Json value;
  bool parsed = false;
  {
    const DocumentStorageScope storage;
    parsed = internal::parse_whole_value(scanner, value);
  }
  if (!parsed) {
    const auto [line, column] = file.position_of(scanner.error_index());
    JsonFileError error;
    error.kind = JsonFileError::Kind::Parse;
    error.parse_error = ParseError{scanner.error_message(), line, column};
    return make_unexpected(std::move(error));
  }
  return value;
}

}  // namespace

Result<Json, JsonFileError> read_json_file(const std::filesystem::path& path) {
  return read_json_file_with(path, nullptr);
}

Result<Json, JsonFileError> read_json_file_reading_member(const std::filesystem::path& path,
                                                           const MemberReader& member) {
  return read_json_file_with(path, &member);
}

void set_document_storage(DocumentStorage storage) { document_storage = storage; }

namespace {
// Scopes opened on this thread and not yet closed: a count per thread, since
// the plug-in may be called on any of its host's threads.
thread_local int open_storage_scopes = 0;
}  // namespace

DocumentStorageScope::DocumentStorageScope() {
  if (open_storage_scopes++ == 0 && document_storage.enter != nullptr) document_storage.enter();
}

DocumentStorageScope::~DocumentStorageScope() {
  if (--open_storage_scopes == 0 && document_storage.leave != nullptr) document_storage.leave();
}

OutsideDocumentStorage::OutsideDocumentStorage() {
  if (open_storage_scopes > 0 && document_storage.pause != nullptr) {
    document_storage.pause();
    paused_ = true;
  }
}

OutsideDocumentStorage::~OutsideDocumentStorage() {
  if (paused_ && document_storage.resume != nullptr) document_storage.resume();
}

void keep_retired_documents_until_exit() {
  if (kept_documents == nullptr) {
    kept_documents = new std::vector<Json>;
    // Room for the few documents of one request taken now: keeping one later
    // then never needs memory, which may have run out by then.
    kept_documents->reserve(kKeptDocumentsRoom);
  }
  keep_documents = true;
}

namespace {
// Without room, and memory to make more, the document is freed after all.
bool has_room_to_keep() {
  if (kept_documents->size() < kept_documents->capacity()) return true;
  try {
    kept_documents->reserve(kept_documents->capacity() * 2);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
}  // namespace

void retire_document(Json&& document) {
  if (keep_documents && has_room_to_keep()) {
    kept_documents->push_back(std::move(document));
    if (document_storage.discard != nullptr) document_storage.discard(kept_documents->back());
    return;
  }
  const Json freed = std::move(document);
}

}  // namespace jtf
