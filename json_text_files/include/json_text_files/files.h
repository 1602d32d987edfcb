#pragma once
// Whole files: reading, writing without ever losing the file replaced, folder
// creation and the system's error texts.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "json_text_files/result.h"

namespace jtf {

// The C library ends a path at its first NUL byte, so such a path would name
// another file than the one given: file operations refuse it with this text.
inline constexpr std::string_view kNulInPathText = "file name contained an unexpected NUL byte";
inline bool path_has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// The error of reading a file whose bytes are not UTF-8.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// The system's text for an errno value followed by " (os error N)",
// e.g. "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

// Whether the system can describe the path (links followed): a file, a folder
// or anything else that exists; false for a path holding a NUL byte.
bool metadata_readable(const std::string& path);

// Reads a whole file as bytes. On failure the error is the system's error
// text ("Is a directory (os error 21)" for a folder).
Result<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

// Reads a whole file as UTF-8 text: as read_file_bytes, or kInvalidUtf8Text.
Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

// As read_file_bytes and read_utf8_file, for a file the caller has opened
// (for example beneath a folder it must not leave); the descriptor stays open.
Result<std::string, std::string> read_open_file_bytes(int fd);
Result<std::string, std::string> read_open_utf8_file(int fd);

// A file the program finds by itself (walking a tree, through a manifest) is
// read only when it is a regular file once links are followed: a FIFO could
// hold the read forever and a device could feed it without end. Anything else
// fails with this text; a folder fails as its read would, with
// "Is a directory (os error 21)", and a socket, which cannot be opened, with
// the open's system error text.
inline constexpr std::string_view kNotRegularFileText = "not a regular file";

// As read_file_bytes and read_utf8_file, for a file found by itself: the open
// never waits (O_NONBLOCK) and what it opened is refused unless it is a
// regular file, so nothing is read from anything else.
Result<std::string, std::string> read_found_file_bytes(const std::filesystem::path& path);
Result<std::string, std::string> read_found_utf8_file(const std::filesystem::path& path);

// As read_open_file_bytes and read_open_utf8_file, for a found file the caller
// has opened itself, with O_NONBLOCK so that the open could not wait.
Result<std::string, std::string> read_open_found_file_bytes(int fd);
Result<std::string, std::string> read_open_found_utf8_file(int fd);

// Creates the file or replaces its contents with the pieces, one after the
// other (so a caller can add a final line feed without copying its text).
// A failure the program sees (a full disk, a size limit, SIGHUP, SIGINT,
// SIGQUIT or SIGTERM) leaves the old file as it was, under every name, and no
// temporary behind:
// - The bytes go to a new file beside the target, anonymous where the
//   filesystem offers one (so that even a killed program leaves nothing) and
//   named only once complete, then renamed over the target. The new file gets
//   the old one's mode, owner and group; a new target gets 0666 less the umask.
// - A target whose other hard links must keep seeing the new bytes, one in a
//   folder that takes no new names, and one whose owner or group the program
//   may not give away are rewritten where they stand: under an advisory lock
//   (flock) so that two writers never interleave, with the space reserved
//   first (refused when it cannot be), with a hidden copy of the old bytes
//   beside it wherever the folder allows one (put back on failure, removed on
//   success) and with SIGHUP, SIGINT, SIGQUIT and SIGTERM held until done.
//   Killed outright, such a write leaves at most that hidden copy.
// - A target that is not a regular file (a device) is written directly.
// A read-only target is refused as a direct write would be; a symbolic link
// is written through, to the file it leads to (created when missing). A file
// that did not exist is not synced: nothing old can be lost. On failure the
// error is the system's error text, as for read_file_bytes ("File too large
// (os error 27)" for a size limit, never the signal).
Result<void, std::string> write_whole_file(const std::string& path, std::initializer_list<std::string_view> pieces);

// A whole file's bytes made while they are written, so that a large text
// never stands whole in memory: `produce` hands them, `size` bytes in all, to
// `put` in order, and stops handing on once `put` returns false. It may be
// called more than once (each time handing the same bytes). A producer that
// hands over another length than `size` fails the write with "Input/output
// error (os error 5)", and the old file stays as it was. Without a `size`, the
// bytes are counted by a run of `produce` only where a write needs their
// number before the first one (a size limit, a rewrite in place, a comparison
// with the file there), so that the common road makes them once.
using PutPiece = std::function<bool(std::string_view)>;
struct StreamedContent {
  std::optional<std::size_t> size;
  std::function<void(const PutPiece& put)> produce;
};

// As write_whole_file with pieces, for content made as it is written; every
// guarantee above holds.
Result<void, std::string> write_whole_file(const std::string& path, const StreamedContent& content);

// As write_whole_file, for the entry `name` (one path component) of the folder
// open at folder_fd: the temporary file is made in that folder and renamed over
// the entry there, so the write lands in that folder whatever path led to it.
// A symbolic link at the entry is replaced, never followed; a caller that means
// to write through links resolves them first, where it can check where they go.
Result<void, std::string> write_whole_file_at(int folder_fd, const std::string& name,
                                              std::initializer_list<std::string_view> pieces);

// Many whole files written as write_whole_file_at writes one, with one sync
// for all of them instead of one each: add() writes each file's bytes into a
// temporary beside it, commit() makes them durable together (one syncfs per
// filesystem, or one fsync for a single file; none when no file held old
// bytes that could be lost) and then gives each its name in the order added,
// so that a file added last (a manifest) never names one that is not on disk.
// SIGHUP, SIGINT, SIGQUIT and SIGTERM are held, whichever thread of the
// process the kernel hands them to, from the first of those renames until the
// last is done (or the commit has failed and dropped the rest), so that such a
// signal leaves either all the old files or all the new ones; it then ends the
// program as it would have. A signal the program handles itself is left to it.
// A file that must be rewritten in place (other hard links) has its old bytes
// copied beside it and its new bytes kept (in memory when short, else in a
// temporary) when added; the commit's one sync covers those copies, and the
// file is overwritten with the renames. One whose old bytes cannot be copied is written at once, after the
// files added before it are committed; from such a partial commit on, the
// signals are held until the batch's own commit. Past a share of the process's descriptors,
// further temporaries get their hidden name at once (removed on SIGHUP,
// SIGINT, SIGQUIT and SIGTERM like any named temporary; see
// remove_abandoned_temporaries for a program killed outright). Temporaries not committed are dropped
// with the batch.
// With Identical::kKept, a regular file that already holds exactly the new
// bytes is left as it stands (same inode, same times, no temporary): only the
// sync a commit makes still covers it. A file the writer could not read for
// the comparison is written as usual.
class WholeFileBatch {
 public:
  enum class Identical { kRewritten, kKept };
  explicit WholeFileBatch(Identical identical = Identical::kRewritten);
  ~WholeFileBatch();
  WholeFileBatch(const WholeFileBatch&) = delete;
  WholeFileBatch& operator=(const WholeFileBatch&) = delete;

  Result<void, std::string> add(int folder_fd, const std::string& name, std::initializer_list<std::string_view> pieces);
  Result<void, std::string> add(int folder_fd, const std::string& name, const StreamedContent& content);
  Result<void, std::string> commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Removes from the folder open at folder_fd the temporaries that a write of
// this library began and never finished because its program was killed
// outright (SIGKILL, a crash, a power cut with a named temporary on disk):
// regular files (never links, never followed) named ".NAME.tmpPID.N" whose
// process PID no longer runs and that nobody has written for an hour. A PID
// that runs again, even in another program, keeps its files, since they may be
// that program's write under way; so does a recent file, since a save in
// another PID namespace or on another machine sharing the folder has a PID
// this process cannot see. The
// hidden copy of old bytes that a rewrite in place keeps (".NAME.oldPID.N")
// is never removed: after a kill it may be the only copy of those bytes. A
// file that cannot be removed is left; the number removed, or the system's
// error text when the folder cannot be read.
Result<std::size_t, std::string> remove_abandoned_temporaries(int folder_fd);

// Creates a folder and the folders above it that are missing.
Result<void, std::string> create_folders(const std::string& path);

}  // namespace jtf
