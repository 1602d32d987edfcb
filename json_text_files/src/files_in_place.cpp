// The rewrite of a file where it stands, for targets that cannot be replaced
// by a new file (see files.h).

#include "files_internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>

namespace jtf::detail {

namespace {

// The buffer of a copy that the kernel cannot make itself. On the stack: the
// copy that puts old bytes back runs after memory may have run out, so it
// must not ask for any.
constexpr std::size_t kCopyStep = std::size_t{1} << 16;

// The longest new text of a rewrite in place that waits for its commit in
// memory rather than in a temporary file, its plain twin and the road of
// every longer text: a bundle of short step files rewritten where they stand
// saves an anonymous file and two copies per step.
constexpr std::size_t kTextKeptInMemory = std::size_t{1} << 16;

int write_at(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return 0;
}

// Copies `length` bytes at `offset` of one open file to the same offset of
// another; a source that turns out shorter ends the copy early.
int copy_range(int from, int to, off_t offset, off_t length) {
  off_t in = offset;
  off_t out = offset;
  const off_t end = offset + length;
  while (in < end) {
    const ssize_t copied = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(end - in), 0);
    if (copied > 0) continue;
    if (copied == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    break;
  }
  char buffer[kCopyStep];
  while (in < end) {
    const ssize_t got = ::pread(from, buffer, static_cast<std::size_t>(std::min<off_t>(end - in, kCopyStep)), in);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (const int error = write_at(to, std::string_view(buffer, static_cast<std::size_t>(got)), in); error != 0) {
      return error;
    }
    in += got;
  }
  return 0;
}

// The next stretch of data in the first `size` bytes of the file at or after
// `at`, as [start, end); start == size when only holes are left. A file
// system that cannot tell holes apart counts the whole file as data.
struct Stretch {
  off_t start;
  off_t end;
};
Result<Stretch, int> next_data(int fd, off_t at, off_t size) {
  off_t start = ::lseek(fd, at, SEEK_DATA);
  if (start < 0) {
    if (errno == ENXIO) return Stretch{size, size};
    if (errno != EINVAL && errno != EOPNOTSUPP) return make_unexpected(errno);
    return Stretch{at, size};
  }
  if (start >= size) return Stretch{size, size};
  const off_t end = ::lseek(fd, start, SEEK_HOLE);
  if (end < 0) return make_unexpected(errno);
  return Stretch{start, std::min(end, size)};
}

// Copies the data of the first `size` bytes of one open file to the same
// offsets of another, skipping the holes: a sparse file of a gigabyte that
// holds a few blocks is copied in a few blocks.
int copy_data(int from, int to, off_t size) {
  for (off_t at = 0; at < size;) {
    const auto stretch = next_data(from, at, size);
    if (!stretch) return stretch.error();
    if (stretch->start >= size) break;
    if (const int error = copy_range(from, to, stretch->start, stretch->end - stretch->start); error != 0) return error;
    at = stretch->end;
  }
  return 0;
}

// Makes [start, end) of the file read as zeros again: a hole punched where the
// file system can, else zeros written over the data found there (the holes
// read as zeros already).
int clear_range(int fd, off_t start, off_t end) {
  if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, start, end - start) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  static const char zeros[kCopyStep] = {};
  for (off_t at = start; at < end;) {
    const auto stretch = next_data(fd, at, end);
    if (!stretch) return stretch.error();
    if (stretch->start >= end) break;
    for (off_t offset = stretch->start; offset < stretch->end;) {
      const auto length = static_cast<std::size_t>(std::min<off_t>(stretch->end - offset, kCopyStep));
      if (const int error = write_at(fd, std::string_view(zeros, length), offset); error != 0) return error;
      offset += static_cast<off_t>(length);
    }
    at = stretch->end;
  }
  return 0;
}

// Puts the old bytes back from the copy: its data where it has data, holes
// (or zeros) where it has holes, and its exact size.
int restore_from(int copy, int file, off_t size) {
  if (const int error = copy_data(copy, file, size); error != 0) return error;
  for (off_t at = 0; at < size;) {
    off_t hole = ::lseek(copy, at, SEEK_HOLE);
    if (hole < 0) {
      if (errno == EINVAL || errno == EOPNOTSUPP || errno == ENXIO) break;  // no holes to tell
      return errno;
    }
    if (hole >= size) break;
    off_t data = ::lseek(copy, hole, SEEK_DATA);
    if (data < 0) {
      if (errno != ENXIO) return errno;
      data = size;
    }
    data = std::min(data, size);
    if (const int error = clear_range(file, hole, data); error != 0) return error;
    at = data;
  }
  if (::ftruncate(file, size) != 0) return errno;
  if (::fsync(file) != 0) return errno;
  return 0;
}

// Writes the new bytes over the old ones: the text made beforehand when there
// is one, else the content as it is made. A producer that throws passes its
// exception on, after the bytes it handed were written.
int overwrite(int fd, const Content& content, const std::optional<std::string>& made, off_t old_size) {
  const std::size_t size = content_size(content);
  const int error = made ? write_at(fd, *made, 0)
                         : hand_over(content, [fd](std::string_view rest, std::size_t at) {
                             return write_at(fd, rest, static_cast<off_t>(at));
                           });
  if (error != 0) return error;
  if (old_size > static_cast<off_t>(size) && ::ftruncate(fd, static_cast<off_t>(size)) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// The whole new text in memory, or the error that stopped it: EIO for a
// producer that handed another length. Running out of memory, in the
// allocation or in the producer, throws; nothing has been written by then.
Result<std::string, int> make_whole(const Content& content) {
  std::string text;
  text.reserve(content_size(content));
  const int error = hand_over(content, [&text](std::string_view piece, std::size_t) {
    text.append(piece);
    return 0;
  });
  if (error != 0) return make_unexpected(error);
  return text;
}

// Takes the file's lock against other writers: 0 or the error. Another
// program may hold it for as long as it likes (a backup, flock(1)). A thread
// that holds the terminating signals (a batch that committed part of itself
// early holds them until its own commit) must not wait on it blindly, or a
// signal could never end the program: it looks again every few milliseconds
// and gives up (EINTR) once such a signal waits, which reaches the program
// when the hold ends.
int lock_exclusively(int fd) {
  if (!holds_termination_here()) {
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return errno;
    }
    return 0;
  }
  return retry_while_held([fd] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; });
}

// Locks the file, checks the size limit for the longer of its old and new
// texts and reserves the space of the new one; the reservation, or the error.
Result<Reservation, std::string> lock_and_reserve(int fd, std::size_t size, const ProcessFacts& facts) {
  if (const int error = lock_exclusively(fd); error != 0) return system_failure(error);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return system_failure(errno);
  Reservation reservation;
  reservation.fd = fd;
  reservation.old_size = info.st_size;
  if (facts.exceeds_size_limit(std::max(size, static_cast<std::size_t>(info.st_size)))) return system_failure(EFBIG);
  // The space is reserved, not yet used: the size stays until the new bytes come.
  reservation.reserved = true;
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
    if (errno != EOPNOTSUPP && errno != ENOSYS) return system_failure(errno);
    reservation.reserved = false;
  }
  reservation.held = reservation.reserved && static_cast<off_t>(size) > info.st_size;
  return reservation;
}

}  // namespace

Result<std::optional<PreparedRewrite>, std::string> PreparedRewrite::prepare(int folder_fd, const std::string& name,
                                                                           UniqueFd& file, const Content& given,
                                                                           const ProcessFacts& facts) {
  // The length is needed before the first byte: for the size limit, and to
  // reserve the space.
  const Content content = sized(given);
  const std::size_t size = *content.size;
  // Given back unless the rewrite is made ready, which then holds it.
  auto reservation = lock_and_reserve(file.get(), size, facts);
  if (!reservation) return make_unexpected(std::move(reservation.error()));
  const off_t old_size = reservation->old_size;

  std::optional<Temporary> copy;
  if (old_size > 0) {
    auto opened = Temporary::open(folder_fd, name, "old", 0600, facts.pid);
    if (!opened) {
      if (folder_takes_no_names(opened.error())) return std::optional<PreparedRewrite>();
      return system_failure(opened.error());
    }
    copy.emplace(std::move(*opened));
    if (const int error = copy_data(file.get(), copy->fd(), old_size); error != 0) return system_failure(error);
    if (::ftruncate(copy->fd(), old_size) != 0) return system_failure(errno);
  }
  // A short text waits in memory, a longer one in a temporary: the texts a
  // batch holds stay as few as the descriptors its pending rewrites hold.
  if (size <= kTextKeptInMemory) {
    auto whole = make_whole(content);
    if (!whole) return system_failure(whole.error());
    return std::optional<PreparedRewrite>(
        PreparedRewrite(std::move(file), std::move(copy), std::move(*whole), std::move(*reservation)));
  }
  auto replacement = Temporary::open(folder_fd, name, "tmp", 0600, facts.pid);
  if (!replacement) {
    if (folder_takes_no_names(replacement.error())) return std::optional<PreparedRewrite>();
    return system_failure(replacement.error());
  }
  // A producer that fails here, by an exception or a wrong length, has
  // touched nothing but the temporaries, which are dropped.
  const int fd = replacement->fd();
  const int error = hand_over(content, [fd](std::string_view rest, std::size_t at) {
    return write_at(fd, rest, static_cast<off_t>(at));
  });
  if (error != 0) return system_failure(error);
  return std::optional<PreparedRewrite>(PreparedRewrite(std::move(file), std::move(copy),
                                                       SizedTemporary{std::move(*replacement), static_cast<off_t>(size)},
                                                       std::move(*reservation)));
}

PreparedRewrite::PreparedRewrite(UniqueFd file, std::optional<Temporary> copy, Replacement replacement,
                                 Reservation reservation)
    : file_(std::move(file)),
      copy_(std::move(copy)),
      replacement_(std::move(replacement)),
      reservation_(std::move(reservation)) {}

std::size_t PreparedRewrite::size() const {
  if (const auto* text = std::get_if<std::string>(&replacement_)) return text->size();
  return static_cast<std::size_t>(std::get<SizedTemporary>(replacement_).size);
}

int PreparedRewrite::apply() {
  if (copy_) {
    if (const int error = copy_->take_hidden_name(); error != 0) return error;
    copy_->unguard();
  }
  reservation_.held = false;
  const auto size = static_cast<off_t>(this->size());
  int error = 0;
  if (const auto* text = std::get_if<std::string>(&replacement_)) {
    error = write_at(file_.get(), *text, 0);
  } else {
    error = copy_data(std::get<SizedTemporary>(replacement_).temporary.fd(), file_.get(), size);
  }
  if (error == 0 && old_size() > size && ::ftruncate(file_.get(), size) != 0) error = errno;
  if (error != 0) undo();
  return error;
}

void PreparedRewrite::undo() {
  const bool restored = old_size() == 0 ? ::ftruncate(file_.get(), 0) == 0
                                        : copy_ && restore_from(copy_->fd(), file_.get(), old_size()) == 0;
  if (copy_ && !restored) copy_->keep();
  finish();
}

void PreparedRewrite::finish() {
  copy_.reset();
  replacement_ = std::string();
  file_.close();
}

// Rewrites the open regular file where it stands when no copy of its old bytes
// can be made beside it (see the header): other hard links keep seeing it, and
// its owner, group and mode stay as they are.
//
// The new text is made whole in memory before the first old byte is
// overwritten: if that fails, the file is left untouched, and a producer's
// exception (running out of memory among them) is passed on to the caller as
// it is on the road of a new file renamed over the target.
Result<void, std::string> rewrite_in_place(UniqueFd& file, const Content& given, const ProcessFacts& facts) {
  const Content content = sized(given);
  auto reservation = lock_and_reserve(file.get(), *content.size, facts);
  if (!reservation) return make_unexpected(std::move(reservation.error()));
  const off_t old_size = reservation->old_size;
  // Without a reservation nothing could undo a write that fails part way.
  if (!reservation->reserved && old_size > 0) return system_failure(EOPNOTSUPP);
  std::optional<std::string> made;
  if (old_size > 0) {
    auto whole = make_whole(content);
    if (!whole) return system_failure(whole.error());
    made.emplace(std::move(*whole));
  }

  TerminationHeld held;
  reservation->held = false;
  std::exception_ptr thrown;
  int error = 0;
  try {
    error = overwrite(file.get(), content, made, old_size);
  } catch (...) {
    thrown = std::current_exception();
    error = EIO;
  }
  // Only an empty file can be put back without a copy.
  if (error != 0 && old_size == 0) (void)::ftruncate(file.get(), 0);
  if (thrown) std::rethrow_exception(thrown);
  if (error != 0) return system_failure(error);
  return {};
}

}  // namespace jtf::detail
