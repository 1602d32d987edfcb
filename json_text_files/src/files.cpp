// Whole-file reading and writing, folder creation and system error texts.

#include "json_text_files/files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json_text_files/text.h"
#include "json_text_files/unique_fd.h"

namespace jtf {

namespace {

Unexpected<std::string> system_failure(int error_number) { return make_unexpected(system_error_text(error_number)); }

using Pieces = std::initializer_list<std::string_view>;
using Content = StreamedContent;

// The pieces as content; it is used while the call that gave them lasts.
Content content_of(Pieces pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  return Content{size, [pieces](const PutPiece& put) {
                   for (std::string_view piece : pieces) {
                     if (!put(piece)) return;
                   }
                 }};
}

// Hands the content to `write_piece` and checks that it came whole: 0, the
// first error `write_piece` met, or EIO for a producer that handed over
// another length than it announced.
int hand_over(const Content& content, const std::function<int(std::string_view, std::size_t)>& write_piece) {
  int error = 0;
  std::size_t handed = 0;
  content.produce([&](std::string_view piece) {
    if (error == 0 && handed + piece.size() > content.size) error = EIO;
    if (error == 0) error = write_piece(piece, handed);
    handed += piece.size();
    return error == 0;
  });
  if (error == 0 && handed != content.size) error = EIO;
  return error;
}

// Written bytes handed to the disk while the rest is still being made.
constexpr std::size_t kWritebackStep = std::size_t{8} << 20;

Result<void, std::string> write_all(int fd, const Content& content) {
  std::size_t started = 0;  // bytes whose writeback has been started
  const int error = hand_over(content, [fd, &started](std::string_view rest, std::size_t at) {
    const std::size_t end = at + rest.size();
    while (!rest.empty()) {
      const ssize_t written = ::write(fd, rest.data(), rest.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // A large file's pages start for the disk now, so that the sync that may
    // follow waits only for the last of them. Only a hint: where the file
    // cannot take it, the sync still writes everything.
    if (end - started >= kWritebackStep) {
      ::sync_file_range(fd, static_cast<off_t>(started), static_cast<off_t>(end - started), SYNC_FILE_RANGE_WRITE);
      started = end;
    }
    return 0;
  });
  if (error != 0) return system_failure(error);
  return {};
}

// Whether a file of `size` bytes would pass the process's file-size limit. A
// write past it fails (or raises SIGXFSZ) only once part of it is on disk, so
// the limit is asked before the first byte.
bool exceeds_size_limit(std::size_t size) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  return size > limit.rlim_cur;
}

// Whether the open file, of `size` bytes, holds exactly the content, read
// from its start (a failed read counts as a difference).
bool holds_exactly(int fd, off_t size, const Content& content) {
  if (static_cast<std::size_t>(size) != content.size) return false;
  const int difference = hand_over(content, [fd](std::string_view rest, std::size_t at) {
    char buffer[1 << 14];
    auto offset = static_cast<off_t>(at);
    while (!rest.empty()) {
      const ssize_t got = ::pread(fd, buffer, std::min(rest.size(), sizeof buffer), offset);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return EIO;
      const auto length = static_cast<std::size_t>(got);
      if (std::memcmp(buffer, rest.data(), length) != 0) return EIO;
      rest.remove_prefix(length);
      offset += got;
    }
    return 0;
  });
  return difference == 0;
}

// The errors of a folder that takes no new names while its files stay writable.
bool folder_takes_no_names(int error_number) { return error_number == EACCES || error_number == EPERM; }

// Truncates and rewrites a file that is not a regular one (a device), as a
// direct write would.
Result<void, std::string> write_directly(int folder_fd, const std::string& name, const Content& content) {
  UniqueFd fd(::openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return system_failure(errno);
  if (auto done = write_all(fd.get(), content); !done) return done;
  if (fd.close() != 0) return system_failure(errno);
  return {};
}

std::string hidden_name_beside(std::string_view name, std::string_view tag) {
  static std::atomic<unsigned> counter{0};
  // Short enough that a long target name still leaves room under NAME_MAX.
  std::string hidden = ".";
  hidden += name.substr(0, NAME_MAX > 64 ? NAME_MAX - 64 : 0);
  hidden += '.';
  hidden += tag;
  hidden += std::to_string(::getpid());
  hidden += '.';
  hidden += std::to_string(counter++);
  return hidden;
}

// Copies the first `size` bytes of one open file to the start of another; a
// source that turns out shorter ends the copy early.
int copy_bytes(int from, int to, off_t size) {
  off_t in = 0;
  off_t out = 0;
  bool in_kernel = true;
  std::string buffer;
  while (in < size) {
    if (in_kernel) {
      const ssize_t copied = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(size - in), 0);
      if (copied > 0) continue;
      if (copied == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
      in_kernel = false;
      buffer.resize(1 << 16);
    }
    const ssize_t got = ::pread(from, buffer.data(), std::min<off_t>(size - in, buffer.size()), in);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), out);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
      out += put;
    }
    in += got;
  }
  return 0;
}

// Anonymous files can be given a name by the descriptor (AT_EMPTY_PATH, for
// the privileged) or through /proc; where neither can work they are not used.
bool anonymous_files_can_be_named() {
  static const bool can = ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

int link_anonymous(int fd, int folder_fd, const char* name) {
  if (::linkat(fd, "", folder_fd, name, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
  char by_descriptor[32];
  std::snprintf(by_descriptor, sizeof by_descriptor, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, by_descriptor, folder_fd, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// A new file beside a target, made to take its place or to keep its old
// bytes. Anonymous (O_TMPFILE) where the filesystem offers it, so that even a
// killed program leaves nothing; otherwise, and once an anonymous one is given
// a name, it has a hidden name beside the target that SIGINT and SIGTERM
// remove while `guarded`. Dropped (closed, its name removed) unless published
// or kept.
class Temporary {
 public:
  static Result<Temporary, int> open(int folder_fd, std::string_view beside, std::string_view tag, mode_t mode) {
    Temporary made(folder_fd, beside, tag);
    if (anonymous_files_can_be_named()) {
      made.fd_ = UniqueFd(::openat(folder_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
      if (made.fd_.get() >= 0) return made;
      // Filesystems without anonymous files say EOPNOTSUPP (EISDIR or EINVAL
      // where the flag is unknown): they get a named one.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return make_unexpected(errno);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = hidden_name_beside(beside, tag);
      // Taken into the list first, so that no moment leaves the file unlisted.
      RemovedOnTermination guard(folder_fd, name);
      made.fd_ = UniqueFd(
          ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (made.fd_.get() >= 0) {
        made.hidden_ = std::move(name);
        made.guard_ = std::move(guard);
        return made;
      }
      if (errno != EEXIST) return make_unexpected(errno);
    }
    return make_unexpected(EEXIST);
  }

  Temporary(Temporary&& other) noexcept
      : folder_fd_(other.folder_fd_),
        fd_(std::move(other.fd_)),
        beside_(std::move(other.beside_)),
        tag_(std::move(other.tag_)),
        hidden_(std::exchange(other.hidden_, {})),
        guard_(std::move(other.guard_)) {}
  Temporary& operator=(Temporary&& other) noexcept {
    if (this != &other) {
      drop();
      folder_fd_ = other.folder_fd_;
      fd_ = std::move(other.fd_);
      beside_ = std::move(other.beside_);
      tag_ = std::move(other.tag_);
      hidden_ = std::exchange(other.hidden_, {});
      guard_ = std::move(other.guard_);
    }
    return *this;
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() { drop(); }

  int fd() const { return fd_.get(); }

  // Gives an anonymous temporary a hidden name beside its target.
  int take_hidden_name() {
    if (!hidden_.empty()) return 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = hidden_name_beside(beside_, tag_);
      RemovedOnTermination guard(folder_fd_, name);
      const int error = link_anonymous(fd_.get(), folder_fd_, name.c_str());
      if (error == 0) {
        hidden_ = std::move(name);
        guard_ = std::move(guard);
        return 0;
      }
      if (error != EEXIST) return error;
    }
    return EEXIST;
  }

  // Closes a named temporary early; a failed close can mean lost bytes.
  int close() { return fd_.close() != 0 ? errno : 0; }

  // Its hidden name outlives a signal from now on (signals are held by then).
  void unguard() { guard_.release(); }

  // Puts the file at `target`: an anonymous one that replaces nothing is
  // linked there directly, anything else is named and renamed over it.
  int publish(const std::string& target, bool replaces) {
    if (hidden_.empty() && !replaces) {
      const int error = link_anonymous(fd_.get(), folder_fd_, target.c_str());
      if (error != EEXIST) {
        if (error == 0) fd_.close();
        return error;
      }
    }
    if (const int error = take_hidden_name(); error != 0) return error;
    // A failed close can mean the bytes never reached the disk, so it is asked.
    if (fd_.close() != 0) return errno;
    if (::renameat(folder_fd_, hidden_.c_str(), folder_fd_, target.c_str()) != 0) return errno;
    keep();
    return 0;
  }

  // The name stays (published, or a copy of old bytes that could not be put back).
  void keep() {
    hidden_.clear();
    guard_.release();
  }

  void drop() {
    if (!hidden_.empty()) ::unlinkat(folder_fd_, hidden_.c_str(), 0);
    keep();
    fd_.close();
  }

 private:
  Temporary(int folder_fd, std::string_view beside, std::string_view tag)
      : folder_fd_(folder_fd), beside_(beside), tag_(tag) {}

  int folder_fd_;
  UniqueFd fd_{-1};
  std::string beside_;
  std::string tag_;
  std::string hidden_;  // empty while anonymous
  RemovedOnTermination guard_;
};

// Holds back the signals that end a program from a terminal or a session, so
// that a rewrite in place is finished (or undone) before one takes effect.
class TerminationHeld {
 public:
  TerminationHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationHeld(const TerminationHeld&) = delete;
  TerminationHeld& operator=(const TerminationHeld&) = delete;

 private:
  sigset_t previous_{};
};

int overwrite(int fd, const Content& content, off_t old_size) {
  const std::size_t size = content.size;
  const int error = hand_over(content, [fd](std::string_view rest, std::size_t at) {
    auto offset = static_cast<off_t>(at);
    while (!rest.empty()) {
      const ssize_t written = ::pwrite(fd, rest.data(), rest.size(), offset);
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
      offset += written;
    }
    return 0;
  });
  if (error != 0) return error;
  if (old_size > static_cast<off_t>(size) && ::ftruncate(fd, static_cast<off_t>(size)) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// Rewrites the open regular file where it stands (see the header): other hard
// links keep seeing it, and its owner, group and mode stay as they are.
Result<void, std::string> rewrite_in_place(int folder_fd, const std::string& name, UniqueFd& file,
                                           bool readable, const Content& content) {
  const std::size_t size = content.size;
  while (::flock(file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return system_failure(errno);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return system_failure(errno);
  const off_t old_size = info.st_size;
  if (exceeds_size_limit(std::max(size, static_cast<std::size_t>(old_size)))) return system_failure(EFBIG);
  // The space is reserved, not yet used: the size stays until the new bytes come.
  bool reserved = true;
  if (size > 0 && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
    if (errno != EOPNOTSUPP && errno != ENOSYS) return system_failure(errno);
    reserved = false;
  }
  std::optional<Temporary> copy;
  if (readable && old_size > 0) {
    auto made = Temporary::open(folder_fd, name, "old", 0600);
    if (made) {
      copy.emplace(std::move(*made));
      if (const int error = copy_bytes(file.get(), copy->fd(), old_size); error != 0) return system_failure(error);
      if (::fsync(copy->fd()) != 0) return system_failure(errno);
    } else if (!folder_takes_no_names(made.error())) {
      return system_failure(made.error());
    }
  }
  // Without a reservation, only a copy (or nothing old at all) can undo a
  // write that fails part way.
  if (!reserved && !copy && old_size > 0) return system_failure(EOPNOTSUPP);

  TerminationHeld held;
  if (copy) {
    if (const int error = copy->take_hidden_name(); error != 0) return system_failure(error);
    copy->unguard();
  }
  const int error = overwrite(file.get(), content, old_size);
  if (error != 0) {
    const bool restored = old_size == 0 ? ::ftruncate(file.get(), 0) == 0
                                        : copy && copy_bytes(copy->fd(), file.get(), old_size) == 0 &&
                                              ::ftruncate(file.get(), old_size) == 0 && ::fsync(file.get()) == 0;
    if (copy && !restored) copy->keep();
  }
  // The copy goes before the signals held come through.
  copy.reset();
  if (error != 0) return system_failure(error);
  return {};
}

bool is_entry_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The path a chain of symbolic links ends at, where nothing is yet: a direct
// write through the link would create that file.
Result<std::string, int> end_of_links(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      return make_unexpected(errno);
    }
    if (!S_ISLNK(info.st_mode)) return path;
    std::string target(PATH_MAX + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return make_unexpected(errno);
    if (static_cast<std::size_t>(length) == target.size()) return make_unexpected(ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(length));
    const auto slash = path.rfind('/');
    path = target.starts_with('/') || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
  }
  return make_unexpected(ELOOP);
}

// How many temporaries a batch keeps open before it commits them: a share of
// the descriptors the process may open, so that the rest of it (or a host
// the plug-in runs in) is not starved of them.
std::size_t open_temporaries_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), 16, 1024);
}

// ---- Names removed on SIGINT and SIGTERM ----
// The handler only walks the list: slots are never freed, only reused, and a
// slot's name is published or withdrawn with one atomic store.
using Slot = RemovedOnTermination::Slot;

}  // namespace

struct RemovedOnTermination::Slot {
  std::atomic<int> folder_fd{-1};
  std::atomic<const char*> name{nullptr};
  char storage[NAME_MAX + 1] = {};
  Slot* next = nullptr;
};

namespace {

std::atomic<Slot*> g_slots{nullptr};
std::mutex g_slots_mutex;        // guards the list's growth and g_free_slots
std::vector<Slot*>* g_free_slots = nullptr;

void remove_listed_names(int signal_number) {
  for (Slot* slot = g_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
    const char* name = slot->name.load(std::memory_order_acquire);
    if (name != nullptr) ::unlinkat(slot->folder_fd.load(std::memory_order_relaxed), name, 0);
  }
  // The program then ends of the signal, as it would have without us.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_removal_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal_number : {SIGINT, SIGTERM}) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction ours {};
      ours.sa_handler = remove_listed_names;
      sigfillset(&ours.sa_mask);
      ::sigaction(signal_number, &ours, nullptr);
    }
  });
}

// Unloading the plug-in, or ending the program, takes the handler and the free
// slots with it: a handler left in unmapped code would crash the host at its
// next SIGINT, and slots nothing can reach any more would be lost memory.
struct SlotsCleanup {
  SlotsCleanup() = default;
  SlotsCleanup(const SlotsCleanup&) = delete;
  SlotsCleanup& operator=(const SlotsCleanup&) = delete;
  ~SlotsCleanup() {
    for (const int signal_number : {SIGINT, SIGTERM}) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
          current.sa_handler == remove_listed_names) {
        ::signal(signal_number, SIG_DFL);
      }
    }
    const std::lock_guard lock(g_slots_mutex);
    Slot* slot = g_slots.exchange(nullptr, std::memory_order_acq_rel);
    while (slot != nullptr) {
      Slot* next = slot->next;
      // A slot still naming a file belongs to a write under way; it is left alone.
      if (slot->name.load(std::memory_order_acquire) == nullptr) delete slot;
      slot = next;
    }
    delete g_free_slots;
    g_free_slots = nullptr;
  }
};
SlotsCleanup g_slots_cleanup;

}  // namespace

RemovedOnTermination::RemovedOnTermination(int folder_fd, std::string_view name) {
  if (name.empty() || name.size() > NAME_MAX) return;
  install_removal_handler();
  Slot* slot = nullptr;
  {
    const std::lock_guard lock(g_slots_mutex);
    if (g_free_slots != nullptr && !g_free_slots->empty()) {
      slot = g_free_slots->back();
      g_free_slots->pop_back();
    } else {
      slot = new Slot;
      slot->next = g_slots.load(std::memory_order_relaxed);
      g_slots.store(slot, std::memory_order_release);
    }
  }
  std::memcpy(slot->storage, name.data(), name.size());
  slot->storage[name.size()] = '\0';
  slot->folder_fd.store(folder_fd, std::memory_order_relaxed);
  slot->name.store(slot->storage, std::memory_order_release);
  slot_ = slot;
}

RemovedOnTermination& RemovedOnTermination::operator=(RemovedOnTermination&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = std::exchange(other.slot_, nullptr);
  }
  return *this;
}

void RemovedOnTermination::release() {
  if (slot_ == nullptr) return;
  slot_->name.store(nullptr, std::memory_order_release);
  const std::lock_guard lock(g_slots_mutex);
  // Made on first use, and made again should a name be released after the
  // library's clean-up has run.
  if (g_free_slots == nullptr) g_free_slots = new std::vector<Slot*>;
  g_free_slots->push_back(slot_);
  slot_ = nullptr;
}

std::string system_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

bool metadata_readable(const std::string& path) {
  if (path_has_nul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string, std::string> read_file_bytes(const std::filesystem::path& path) {
  if (path_has_nul(path.native())) return make_unexpected(std::string(kNulInPathText));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  return read_open_file_bytes(fd.get());
}

namespace {

// `info` describes the open file when its metadata could be read.
Result<std::string, std::string> read_described_file(int fd, const struct stat* info) {
  std::size_t capacity = 1 << 16;
  if (info != nullptr && S_ISREG(info->st_mode) && info->st_size > 0) {
    // One byte more than the size, so the read that meets the end needs no growth.
    capacity = static_cast<std::size_t>(info->st_size) + 1;
  }
  std::string content(capacity, '\0');
  std::size_t size = 0;
  // A folder opens fine on Linux; the first read then fails with EISDIR.
  for (;;) {
    if (size == content.size()) content.resize(content.size() * 2);
    const ssize_t got = ::read(fd, content.data() + size, content.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  content.resize(size);
  return content;
}

}  // namespace

Result<std::string, std::string> read_open_file_bytes(int fd) {
  struct stat info {};
  return read_described_file(fd, ::fstat(fd, &info) == 0 ? &info : nullptr);
}

namespace {

Result<std::string, std::string> utf8_only(Result<std::string, std::string> content) {
  if (!content) return content;
  if (!is_valid_utf8(*content)) return make_unexpected(std::string(kInvalidUtf8Text));
  return content;
}

}  // namespace

Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path) {
  return utf8_only(read_file_bytes(path));
}

Result<std::string, std::string> read_open_utf8_file(int fd) { return utf8_only(read_open_file_bytes(fd)); }

namespace {

// A folder keeps the failure its read would meet.
Result<void, std::string> regular_only(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return system_failure(EISDIR);
  return make_unexpected(std::string(kNotRegularFileText));
}

}  // namespace

Result<std::string, std::string> read_found_file_bytes(const std::filesystem::path& path) {
  if (path_has_nul(path.native())) return make_unexpected(std::string(kNulInPathText));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  return read_open_found_file_bytes(fd.get());
}

Result<std::string, std::string> read_found_utf8_file(const std::filesystem::path& path) {
  return utf8_only(read_found_file_bytes(path));
}

Result<std::string, std::string> read_open_found_file_bytes(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return system_failure(errno);
  if (auto regular = regular_only(info); !regular) return make_unexpected(std::move(regular).error());
  return read_described_file(fd, &info);
}

Result<std::string, std::string> read_open_found_utf8_file(int fd) {
  return utf8_only(read_open_found_file_bytes(fd));
}

namespace {

// Freeing a replaced file's pages and blocks, which its last descriptor's
// close does, takes a while for a large one (about 20 ms for 40 MB): such
// files are let go on a thread of their own, so that the caller goes on
// meanwhile. Where no thread can be started they are closed here.
constexpr off_t kLetGoAside = off_t{8} << 20;

void close_aside(std::vector<UniqueFd> files) {
  if (files.empty()) return;
  try {
    std::thread([files = std::move(files)]() mutable { files.clear(); }).detach();
  } catch (const std::system_error&) {
    // The task that could not start, and the descriptors it held, are gone.
  }
}

}  // namespace

struct WholeFileBatch::State {
  struct Folder {
    dev_t device;
    ino_t inode;
    mode_t mode;
    uid_t owner;
    UniqueFd fd;
    bool unsynced = false;  // holds new files linked since the last sync
  };
  struct Entry {
    Temporary temporary;
    std::size_t folder;
    std::string name;
    bool replaces;   // something is at the name (a file or a link)
    bool old_bytes;  // what is there holds bytes that must not be lost
    UniqueFd replaced{-1};  // a large file at the name, let go once replaced
  };

  // The batch's own descriptor of the folder, one per folder.
  Result<std::size_t, int> folder_of(int folder_fd) {
    struct stat info {};
    if (::fstat(folder_fd, &info) != 0) return make_unexpected(errno);
    for (std::size_t k = 0; k < folders.size(); ++k) {
      if (folders[k].device == info.st_dev && folders[k].inode == info.st_ino) return k;
    }
    UniqueFd own(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 3));
    if (own.get() < 0) return make_unexpected(errno);
    folders.push_back(Folder{info.st_dev, info.st_ino, info.st_mode, info.st_uid, std::move(own)});
    return folders.size() - 1;
  }

  // One sync for every file written so far: the file itself when it is the
  // only one, else each filesystem holding one of them.
  int sync_pending() {
    bool unsynced_elsewhere = false;
    for (const Folder& folder : folders) unsynced_elsewhere = unsynced_elsewhere || folder.unsynced;
    if (pending.size() == 1 && !unsynced_elsewhere) {
      if (::fsync(pending.front().temporary.fd()) != 0) return errno;
      return 0;
    }
    // syncfs needs a descriptor open on the filesystem, not an O_PATH one: a
    // temporary there serves, else the folder opened for reading.
    struct Device {
      dev_t device;
      int fd;
      std::size_t folder;
    };
    std::vector<Device> devices;
    const auto note = [&devices](dev_t device, int fd, std::size_t folder) {
      for (Device& known : devices) {
        if (known.device != device) continue;
        if (known.fd < 0) known.fd = fd;
        return;
      }
      devices.push_back(Device{device, fd, folder});
    };
    for (const Entry& entry : pending) note(folders[entry.folder].device, entry.temporary.fd(), entry.folder);
    for (std::size_t k = 0; k < folders.size(); ++k) {
      if (folders[k].unsynced) note(folders[k].device, -1, k);
    }
    for (const Device& device : devices) {
      UniqueFd readable(device.fd >= 0 ? -1
                                             : ::openat(folders[device.folder].fd.get(), ".",
                                                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      const int fd = device.fd >= 0 ? device.fd : readable.get();
      if (fd >= 0 && ::syncfs(fd) != 0) return errno;
    }
    for (Folder& folder : folders) folder.unsynced = false;
    return 0;
  }

  Result<void, std::string> commit() {
    if (pending.empty()) return {};
    const bool durable_first =
        std::any_of(pending.begin(), pending.end(), [](const Entry& entry) { return entry.old_bytes; });
    if (durable_first) {
      if (const int error = sync_pending(); error != 0) {
        pending.clear();
        pending_names.clear();
        open_temporaries = 0;
        return system_failure(error);
      }
    }
    std::vector<UniqueFd> replaced;
    for (Entry& entry : pending) {
      if (const int error = entry.temporary.publish(entry.name, entry.replaces); error != 0) {
        pending.clear();
        pending_names.clear();
        open_temporaries = 0;
        return system_failure(error);
      }
      if (!durable_first) folders[entry.folder].unsynced = true;
      if (entry.replaced.get() >= 0) replaced.push_back(std::move(entry.replaced));
    }
    close_aside(std::move(replaced));
    pending.clear();
    pending_names.clear();
    open_temporaries = 0;
    // Many folders (links leading all over the bundle) would hold many
    // descriptors: past the limit they are synced and let go.
    if (folders.size() > open_limit) {
      const int error = sync_pending();
      folders.clear();
      if (error != 0) return system_failure(error);
    }
    return {};
  }

  Result<void, std::string> add(int caller_folder_fd, const std::string& name, const Content& content);

  // Declared first so that the temporaries, which use these descriptors, go first.
  std::vector<Folder> folders;
  std::vector<Entry> pending;
  std::size_t open_limit = open_temporaries_limit();
  std::size_t open_temporaries = 0;
  bool keep_identical = false;
  // With keep_identical, the entries waiting for their names ("folder/name"):
  // a file added again before a commit is written, since the bytes it holds
  // now are about to be replaced by the earlier addition.
  std::unordered_set<std::string> pending_names;
};

Result<void, std::string> WholeFileBatch::State::add(int caller_folder_fd, const std::string& name,
                                                     const Content& content) {
  if (path_has_nul(name)) return make_unexpected(std::string(kNulInPathText));
  // Only an entry of this very folder: a longer path could lead elsewhere.
  if (!is_entry_name(name)) return system_failure(EINVAL);
  const auto found = folder_of(caller_folder_fd);
  if (!found) return system_failure(found.error());
  const std::size_t folder_index = *found;
  const int folder_fd = folders[folder_index].fd.get();

  // Files written where they stand are written now, after the ones before them.
  const auto in_place = [&](UniqueFd& file, bool readable) -> Result<void, std::string> {
    if (auto committed = commit(); !committed) return committed;
    return rewrite_in_place(folder_fd, name, file, readable, content);
  };

  bool replaces = false;
  bool existing_file = false;
  UniqueFd file(-1);
  bool readable = false;
  struct stat info {};
  if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    replaces = true;
    // A link found here is replaced, never followed (see the header).
    if (!S_ISLNK(info.st_mode)) {
      // Refused exactly as a direct write would be (a read-only file, a folder);
      // a regular file is opened for reading as well, for a copy of its bytes.
      if (S_ISREG(info.st_mode)) {
        file = UniqueFd(::openat(folder_fd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        readable = file.get() >= 0;
      }
      if (file.get() < 0) file = UniqueFd(::openat(folder_fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
      if (file.get() < 0) return system_failure(errno);
      if (::fstat(file.get(), &info) != 0) return system_failure(errno);
      if (!S_ISREG(info.st_mode)) {
        if (auto committed = commit(); !committed) return committed;
        file.close();
        return write_directly(folder_fd, name, content);
      }
      existing_file = true;
      const Folder& folder = folders[folder_index];
      // In a sticky folder (/tmp) only the owner of the file or of the folder
      // may rename over it.
      const bool rename_refused = (folder.mode & S_ISVTX) != 0 && ::geteuid() != 0 &&
                                  info.st_uid != ::geteuid() && folder.owner != ::geteuid();
      // A file that already holds exactly these bytes keeps them, its name, its
      // inode and its times; it only still needs the sync a write would get, so
      // its folder counts as holding files that are not synced yet.
      if (keep_identical && readable && !pending_names.contains(std::to_string(folder_index) + '/' + name) &&
          holds_exactly(file.get(), info.st_size, content)) {
        folders[folder_index].unsynced = true;
        return {};
      }
      if (info.st_nlink > 1 || rename_refused) return in_place(file, readable);
    }
  } else if (errno != ENOENT) {
    return system_failure(errno);
  }

  if (exceeds_size_limit(content.size)) return system_failure(EFBIG);
  auto made = Temporary::open(folder_fd, name, "tmp", existing_file ? 0600 : 0666);
  if (!made && (made.error() == EMFILE || made.error() == ENFILE) && !pending.empty()) {
    if (auto committed = commit(); !committed) return committed;
    made = Temporary::open(folder_fd, name, "tmp", existing_file ? 0600 : 0666);
  }
  if (!made) {
    // A writable file in a folder that takes no new names can still be
    // rewritten where it stands, as a direct write would.
    if (existing_file && folder_takes_no_names(made.error())) return in_place(file, readable);
    return system_failure(made.error());
  }
  Temporary& temporary = *made;
  if (existing_file) {
    // The owner and group first: a change of owner clears the set-user-ID
    // and set-group-ID bits that the mode then puts back.
    struct stat mine {};
    if (::fstat(temporary.fd(), &mine) != 0) return system_failure(errno);
    if ((mine.st_uid != info.st_uid || mine.st_gid != info.st_gid) &&
        ::fchown(temporary.fd(), info.st_uid, info.st_gid) != 0) {
      if (errno != EPERM) return system_failure(errno);
      temporary.drop();
      return in_place(file, readable);
    }
    if (::fchmod(temporary.fd(), info.st_mode & 07777) != 0) return system_failure(errno);
  }
  if (auto written = write_all(temporary.fd(), content); !written) return written;
  // Past the share of descriptors a batch may hold, a temporary is named and
  // closed now (SIGINT and SIGTERM still remove it), so that the whole batch
  // still takes one sync.
  if (open_temporaries >= open_limit) {
    if (const int error = temporary.take_hidden_name(); error != 0) return system_failure(error);
    if (const int error = temporary.close(); error != 0) return system_failure(error);
  } else {
    ++open_temporaries;
  }
  // Kept open, a large file that is being replaced is freed only when it is
  // let go, after the commit; it counts as one more descriptor held.
  UniqueFd replaced(-1);
  if (existing_file && info.st_size >= kLetGoAside && open_temporaries < open_limit) {
    replaced = std::move(file);
    ++open_temporaries;
  }
  if (keep_identical) pending_names.insert(std::to_string(folder_index) + '/' + name);
  pending.push_back(Entry{std::move(temporary), folder_index, name, replaces, existing_file && info.st_size > 0,
                          std::move(replaced)});
  return {};
}

WholeFileBatch::WholeFileBatch(Identical identical) : state_(std::make_unique<State>()) {
  state_->keep_identical = identical == Identical::kKept;
}
WholeFileBatch::~WholeFileBatch() = default;

Result<void, std::string> WholeFileBatch::add(int folder_fd, const std::string& name, Pieces pieces) {
  return state_->add(folder_fd, name, content_of(pieces));
}

Result<void, std::string> WholeFileBatch::add(int folder_fd, const std::string& name,
                                              const StreamedContent& content) {
  return state_->add(folder_fd, name, content);
}

Result<void, std::string> WholeFileBatch::commit() { return state_->commit(); }

namespace {

Result<void, std::string> write_content_at(int folder_fd, const std::string& name, const Content& content) {
  WholeFileBatch batch;
  if (auto added = batch.add(folder_fd, name, content); !added) return added;
  return batch.commit();
}

}  // namespace

Result<void, std::string> write_whole_file_at(int folder_fd, const std::string& name, Pieces pieces) {
  return write_content_at(folder_fd, name, content_of(pieces));
}

Result<void, std::string> write_whole_file(const std::string& path, Pieces pieces) {
  return write_whole_file(path, content_of(pieces));
}

Result<void, std::string> write_whole_file(const std::string& path, const StreamedContent& content) {
  if (path_has_nul(path)) return make_unexpected(std::string(kNulInPathText));
  std::string target = path;
  // A link is not replaced: the file it leads to is, or is created.
  struct stat link_info {};
  if (::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr); resolved != nullptr) {
      target = resolved;
      std::free(resolved);
    } else if (errno == ENOENT) {
      auto end = end_of_links(path);
      if (!end) return system_failure(end.error());
      target = std::move(*end);
    } else {
      return system_failure(errno);
    }
  }
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (!is_entry_name(name)) {
    // "dir/", "dir/." and the like: a direct write says why not.
    UniqueFd probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    return system_failure(probe.get() < 0 ? errno : EISDIR);
  }
  UniqueFd folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) return system_failure(errno);
  return write_content_at(folder_fd.get(), name, content);
}

Result<void, std::string> create_folders(const std::string& path) {
  // The empty folder is the current one, which exists.
  if (path.empty()) return {};
  if (path_has_nul(path)) return make_unexpected(std::string(kNulInPathText));
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path), error);
  if (error) return system_failure(error.value());
  return {};
}

}  // namespace jtf
