#pragma once
// The parts the whole-file writer is made of (files_*.cpp), shared among
// them and with their tests: the content handed over in pieces, the new
// file made beside a target, and the rewrite of a file where it stands.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "json_text_files/files.h"
#include "json_text_files/result.h"
#include "json_text_files/unique_fd.h"

namespace jtf::process {
struct ListedName;
}

namespace jtf::detail {

Unexpected<std::string> system_failure(int error_number);

using Pieces = std::initializer_list<std::string_view>;
using Content = StreamedContent;

// The pieces as content; it is used while the call that gave them lasts.
Content content_of(Pieces pieces);

// The number of bytes the content hands over: the announced size, else
// counted by a run of its producer.
std::size_t content_size(const Content& content);

// The content with its size announced, counted first when it was not.
Content sized(const Content& content);

// Hands the content to `write_piece` and checks that it came whole: 0, the
// first error `write_piece` met, or EIO for a producer that handed over
// another length than it announced.
int hand_over(const Content& content, const std::function<int(std::string_view, std::size_t)>& write_piece);

// What the writer asks of the process for each file it writes.
struct ProcessFacts {
  // The file-size limit, none when there is none. A write past it fails (or
  // raises SIGXFSZ) only once part of it is on disk, so the limit is checked
  // before the first byte.
  std::optional<std::size_t> size_limit;
  pid_t pid;  // for the names of temporaries

  static ProcessFacts now();
  // Whether a file of `size` bytes would pass the file-size limit.
  bool exceeds_size_limit(std::size_t size) const { return size_limit && size > *size_limit; }
  // As above for the content, whose bytes are counted only under a finite limit.
  bool exceeds_size_limit(const Content& content) const;
};

// The errors of a folder that takes no new names while its files stay writable.
bool folder_takes_no_names(int error_number);

// A hidden name beside `name` for a file of process `pid`: ".name.TAGPID.N".
std::string hidden_name_beside(std::string_view name, std::string_view tag, pid_t pid);

// Holds back the signals that end a program from a terminal or a session
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM) for the whole process, so that a step
// that must not stop half way (a rewrite in place, the renames of a batch's
// commit) is finished, or undone, before one takes effect. The host may call
// from any thread and the kernel may hand the signal to any other: while any
// hold is active the removal handler only records the signal, and the last
// hold to end raises it, which then ends the program as it would have. The
// holding thread also blocks the signals, so that its own steps see no EINTR;
// its mask before is restored. Signals the program handles itself are not
// held (their handler is never replaced). The holds are the process's, shared
// with every copy of this library loaded into it; a child forked during one
// does not inherit it.
class TerminationHeld {
 public:
  TerminationHeld();
  ~TerminationHeld();
  TerminationHeld(const TerminationHeld&) = delete;
  TerminationHeld& operator=(const TerminationHeld&) = delete;

 private:
  sigset_t previous_{};
};

// Whether this thread holds the terminating signals: it must then not wait on
// anything that only another program can end (a lock, a lease, a FIFO's
// reader), or the program could not be stopped.
bool holds_termination_here();
// Whether a terminating signal came during the holds and waits for their end:
// recorded by the removal handler, or pending for this thread or the process
// with something to do once let through (a handler to run, the host's own
// among them, or a default action the kernel does not drop).
bool termination_waits();
// For a thread that holds the terminating signals: runs `attempt`, which must
// not block, until it is done. It returns 0 when done, EWOULDBLOCK (or EINTR)
// to be tried again a few milliseconds later, else the error that stops it.
// Gives up (EINTR) once a terminating signal waits, which reaches the program
// when the holds end.
int retry_while_held(const std::function<int()>& attempt);

// A file name that must not outlive the program while this object lives:
// SIGHUP, SIGINT, SIGQUIT or SIGTERM removes it before the program ends of
// that signal. The handler is installed while such a name (or a held step)
// lives, for each of these signals that the program left at its default action
// (a host's own handling stays), and the default action is put back after the
// last one. Only the process that listed a name removes it: a child forked
// meanwhile leaves its parent's files alone.
class RemovedOnTermination {
 public:
  RemovedOnTermination() = default;
  RemovedOnTermination(int folder_fd, std::string_view name);
  ~RemovedOnTermination() { release(); }
  RemovedOnTermination(RemovedOnTermination&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
  RemovedOnTermination& operator=(RemovedOnTermination&& other) noexcept;
  RemovedOnTermination(const RemovedOnTermination&) = delete;
  RemovedOnTermination& operator=(const RemovedOnTermination&) = delete;
  // The name is no longer removed (it was renamed away or removed already).
  void release();

 private:
  process::ListedName* slot_ = nullptr;  // its entry in the list the signal handler walks
};

// Anonymous files can be given a name by the descriptor (AT_EMPTY_PATH, for
// the privileged) or through /proc; where neither can work they are not used.
bool anonymous_files_can_be_named();
int link_anonymous(int fd, int folder_fd, const char* name);

// A new file beside a target, made to take its place or to keep its old
// bytes. Anonymous (O_TMPFILE) where the filesystem offers it, so that even a
// killed program leaves nothing; otherwise, and once an anonymous one is given
// a name, it has a hidden name beside the target that SIGHUP, SIGINT,
// SIGQUIT and SIGTERM remove while it is guarded (until unguard()). Dropped
// (closed, its name removed) unless published or kept.
class Temporary {
 public:
  static Result<Temporary, int> open(int folder_fd, std::string_view beside, std::string_view tag, mode_t mode,
                                     pid_t pid) {
    Temporary made(folder_fd, beside, tag, pid);
    if (anonymous_files_can_be_named()) {
      made.fd_ = UniqueFd(::openat(folder_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
      if (made.fd_.get() >= 0) return made;
      // Filesystems without anonymous files say EOPNOTSUPP (EISDIR or EINVAL
      // where the flag is unknown): they get a named one.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return make_unexpected(errno);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = hidden_name_beside(beside, tag, pid);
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
        pid_(other.pid_),
        hidden_(std::exchange(other.hidden_, {})),
        guard_(std::move(other.guard_)) {}
  Temporary& operator=(Temporary&& other) noexcept {
    if (this != &other) {
      drop();
      folder_fd_ = other.folder_fd_;
      fd_ = std::move(other.fd_);
      beside_ = std::move(other.beside_);
      tag_ = std::move(other.tag_);
      pid_ = other.pid_;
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
      std::string name = hidden_name_beside(beside_, tag_, pid_);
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
  Temporary(int folder_fd, std::string_view beside, std::string_view tag, pid_t pid)
      : folder_fd_(folder_fd), beside_(beside), tag_(tag), pid_(pid) {}

  int folder_fd_;
  UniqueFd fd_{-1};
  std::string beside_;
  std::string tag_;
  pid_t pid_;
  std::string hidden_;  // empty while anonymous
  RemovedOnTermination guard_;
};

// A file locked against other writers in place, with the space of its new
// text reserved where the filesystem can: what was reserved past its old end
// is given back (a truncation to the old size lets it go) unless the rewrite
// took it (`held` cleared). The lock goes with the file's descriptor.
struct Reservation {
  int fd = -1;
  off_t old_size = 0;
  bool reserved = false;  // the new text has its space
  bool held = false;      // space past the old end is reserved
  Reservation() = default;
  Reservation(Reservation&& other) noexcept
      : fd(other.fd), old_size(other.old_size), reserved(other.reserved), held(std::exchange(other.held, false)) {}
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  Reservation& operator=(Reservation&&) = delete;
  ~Reservation() {
    if (held) ::ftruncate(fd, old_size);
  }
};

// A rewrite where a file stands (see files.h: other hard links keep seeing it,
// its owner, group and mode stay), made ready while a batch is filled and
// carried out at its commit. Made ready: the file locked and the space of its
// new bytes reserved, its old bytes copied beside it and the new bytes kept
// (in memory when short, else in a temporary), nothing synced, so that one
// sync makes every copy of a batch durable before the first file is
// overwritten. Dropped unapplied, the file is as it was and the temporaries go.
class PreparedRewrite {
 public:
  // The rewrite made ready for the open regular file `file` (open for reading
  // too), taken over on success; none where the folder takes no new names,
  // so that no copy can be made (rewrite_in_place is the road then). A
  // producer that fails leaves the file untouched.
  static Result<std::optional<PreparedRewrite>, std::string> prepare(int folder_fd, const std::string& name,
                                                                     UniqueFd& file, const Content& content,
                                                                     const ProcessFacts& facts);

  PreparedRewrite(PreparedRewrite&&) noexcept = default;
  PreparedRewrite& operator=(PreparedRewrite&&) noexcept = delete;
  PreparedRewrite(const PreparedRewrite&) = delete;
  PreparedRewrite& operator=(const PreparedRewrite&) = delete;

  // What must be durable before apply(): the copy of the old bytes (-1 when
  // the file held none).
  int copy_fd() const { return copy_ ? copy_->fd() : -1; }
  // What must be durable before finish().
  int file_fd() const { return file_.get(); }

  // With the terminating signals held: the copy takes its hidden name and the
  // new bytes go over the old ones. On failure the old bytes are put back (the
  // copy stays when they cannot be) and the rewrite is finished; 0 or the error.
  int apply();
  // Once the new bytes are durable: the copy and the temporary go.
  void finish();
  // When the new bytes could not be made durable: the old bytes are put back
  // (the copy stays when they cannot be), then as finish().
  void undo();

 private:
  // The new bytes: a short text in memory, a longer one in a temporary.
  struct SizedTemporary {
    Temporary temporary;
    off_t size;
  };
  using Replacement = std::variant<std::string, SizedTemporary>;

  PreparedRewrite(UniqueFd file, std::optional<Temporary> copy, Replacement replacement, Reservation reservation);
  std::size_t size() const;
  off_t old_size() const { return reservation_.old_size; }

  UniqueFd file_;
  std::optional<Temporary> copy_;
  Replacement replacement_;
  // Declared last, so that space never used is given back while the file
  // is still open.
  Reservation reservation_;
};

// Rewrites the open regular file where it stands when no copy of its old bytes
// can be made (a file we may write but not read, a folder that takes no new
// names): its new text is made whole in memory first, and the terminating
// signals are held while it is written.
Result<void, std::string> rewrite_in_place(UniqueFd& file, const Content& content, const ProcessFacts& facts);

}  // namespace jtf::detail
