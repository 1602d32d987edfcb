// Whole files written through a batch: new files beside their targets,
// synced together and given their names in order.

#include "files_internal.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

namespace jtf {

using namespace detail;

namespace {

Result<void, std::string> write_all(int fd, const Content& content) {
  const int error = hand_over(content, [fd](std::string_view rest, std::size_t) {
    while (!rest.empty()) {
      const ssize_t written = ::write(fd, rest.data(), rest.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
  });
  if (error != 0) return system_failure(error);
  return {};
}

// Whether the open file, of `size` bytes, holds exactly the content, read
// from its start (a failed read counts as a difference).
bool holds_exactly(int fd, off_t size, const Content& content) {
  if (content.size && static_cast<std::size_t>(size) != *content.size) return false;
  std::size_t compared = 0;
  const int difference = hand_over(content, [fd, &compared](std::string_view rest, std::size_t at) {
    compared = at + rest.size();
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
  return difference == 0 && compared == static_cast<std::size_t>(size);
}

// The errors of a file's owner, mode or attributes that say the filesystem
// cannot give them to a new file (it has no such thing, or not for us), as
// opposed to a disk or memory that failed: the file is rewritten where it
// stands instead, which keeps them all.
bool refused_by_filesystem(int error_number) {
  return error_number != EIO && error_number != ENOMEM && error_number != ENOSPC && error_number != EDQUOT;
}

// The names of a file's extended attributes, each ended by a NUL; none where
// the filesystem has no such attributes.
Result<std::string, int> attribute_names(int fd) {
  std::string names;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return std::string();
      return make_unexpected(errno);
    }
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return names;
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    // ERANGE: an attribute came in between; the size is asked again.
    if (errno != ERANGE) return make_unexpected(errno);
  }
}

// The value of a file's attribute; ENODATA when it has none of that name.
Result<std::string, int> attribute_value(int fd, const char* name) {
  std::string value;
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return make_unexpected(errno);
    value.resize(static_cast<std::size_t>(size));
    if (size == 0) return value;
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return make_unexpected(errno);
  }
}

bool names_hold(std::string_view names, std::string_view name) {
  while (!names.empty()) {
    const std::size_t end = names.find('\0');
    if (names.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
  return false;
}

// Gives the new file `to` exactly the extended attributes of the file `from`
// it replaces: the access ACL (system.posix_acl_access) and user.* attributes
// among them. One it holds already with the same value (a security label the
// folder gave it) is not set again; one the old file lacks (an ACL inherited
// from the folder's default ACL) is removed, since it could open the file to
// others. Called once the mode is set: an ACL sets the mode's group bits to
// its mask. 0, or the error that stopped the copy.
int copy_attributes(int from, int to) {
  const auto old_names = attribute_names(from);
  if (!old_names) return old_names.error();
  const auto new_names = attribute_names(to);
  if (!new_names) return new_names.error();
  for (std::string_view rest = *new_names; !rest.empty();) {
    const std::string name(rest.substr(0, rest.find('\0')));
    rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    if (!names_hold(*old_names, name) && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) return errno;
  }
  for (std::string_view rest = *old_names; !rest.empty();) {
    const std::string name(rest.substr(0, rest.find('\0')));
    rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    const auto value = attribute_value(from, name.c_str());
    if (!value) {
      // Removed from the old file since it was listed: nothing to keep.
      if (value.error() == ENODATA) continue;
      return value.error();
    }
    if (names_hold(*new_names, name)) {
      const auto present = attribute_value(to, name.c_str());
      if (present && *present == *value) continue;
    }
    if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return errno;
  }
  return 0;
}

// Opens what stands at the name with `flags` (and O_CREAT's mode 0666): the
// descriptor, or -1 with errno set. A thread that holds the terminating
// signals (a batch that committed part of itself early) must not sleep on
// another program, as such an open can: until the kernel breaks another
// program's lease on the file (a file server's, fcntl(F_SETLEASE); 45 s by
// default, for each leased file), or until a FIFO has a reader. There the
// open does not block (the lease's holder is still asked to let go) and is
// tried again as the lock is; the descriptor blocks again once open.
UniqueFd open_found(int folder_fd, const std::string& name, int flags, bool fifo) {
  if (!holds_termination_here()) return UniqueFd(::openat(folder_fd, name.c_str(), flags, 0666));
  UniqueFd file(-1);
  int error = retry_while_held([&] {
    file = UniqueFd(::openat(folder_fd, name.c_str(), flags | O_NONBLOCK, 0666));
    if (file.get() >= 0) return 0;
    // A FIFO opened for writing before it has a reader.
    return fifo && errno == ENXIO ? EWOULDBLOCK : errno;
  });
  if (error == 0) {
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status >= 0 && ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) == 0) return file;
    error = errno;
  }
  file.close();
  errno = error;
  return file;
}

// Truncates and rewrites a file that is not a regular one (a device), as a
// direct write would.
Result<void, std::string> write_directly(int folder_fd, const std::string& name, const Content& content, bool fifo) {
  UniqueFd fd = open_found(folder_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, fifo);
  if (fd.get() < 0) return system_failure(errno);
  if (auto done = write_all(fd.get(), content); !done) return done;
  if (fd.close() != 0) return system_failure(errno);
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

// The most descriptors a file rewritten where it stands holds until the
// commit: its own, its copy of the old bytes' (when it had any), and the
// temporary of a new text over kTextKeptInMemory (64 KiB; a shorter one
// waits in memory). Counting the most keeps the batch under its share.
constexpr std::size_t kRewriteDescriptors = 3;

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
    // A new file renamed over the name, or a file rewritten where it stands.
    std::optional<Temporary> temporary;
    std::optional<PreparedRewrite> rewrite;
    std::size_t folder;
    std::string name;
    bool replaces;   // something is at the name (a file or a link)
    bool old_bytes;  // what is there holds bytes that must not be lost
  };
  // A file to make durable, and the folder it is in.
  struct Durable {
    int fd;
    std::size_t folder;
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

  // One sync for the files and for every file linked before and not synced
  // yet: the file itself when it is the only one, else each filesystem
  // holding one of them.
  int sync_together(const std::vector<Durable>& files) {
    bool unsynced_elsewhere = false;
    for (const Folder& folder : folders) unsynced_elsewhere = unsynced_elsewhere || folder.unsynced;
    if (files.size() == 1 && !unsynced_elsewhere) {
      if (::fsync(files.front().fd) != 0) return errno;
      return 0;
    }
    // syncfs needs a descriptor open on the filesystem, not an O_PATH one: a
    // file there serves, else the folder opened for reading.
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
    for (const Durable& file : files) note(folders[file.folder].device, file.fd, file.folder);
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

  // Temporaries not yet named are dropped with their entries (rewrites not
  // yet applied leave their files as they were); those named are already in
  // place.
  void drop_pending() {
    pending.clear();
    pending_names.clear();
    rewritten_files.clear();
    open_descriptors = 0;
  }

  // The rewrites applied so far are made durable and their copies go; where
  // that fails, their old bytes are put back. 0 or the error.
  int finish_rewrites(std::vector<Entry*>& applied) {
    if (applied.empty()) return 0;
    std::vector<Durable> files;
    for (const Entry* entry : applied) files.push_back(Durable{entry->rewrite->file_fd(), entry->folder});
    const int error = sync_together(files);
    for (Entry* entry : applied) {
      if (error != 0) {
        entry->rewrite->undo();
      } else {
        entry->rewrite->finish();
      }
    }
    applied.clear();
    return error;
  }

  // Gives every pending file its new bytes under its name, in the order added.
  Result<void, std::string> commit_pending() {
    if (pending.empty()) return {};
    const bool durable_first =
        std::any_of(pending.begin(), pending.end(), [](const Entry& entry) { return entry.old_bytes; });
    if (durable_first) {
      // The new files, and the copies of the old bytes that files rewritten
      // where they stand are about to lose.
      std::vector<Durable> files;
      for (const Entry& entry : pending) {
        const int fd = entry.rewrite ? entry.rewrite->copy_fd() : entry.temporary->fd();
        if (fd >= 0) files.push_back(Durable{fd, entry.folder});
      }
      if (const int error = files.empty() ? 0 : sync_together(files); error != 0) {
        drop_pending();
        return system_failure(error);
      }
    }
    {
      // Once the first file has its new bytes, a signal that ended the program
      // would leave the others old (a manifest naming old files, or new files
      // under an old manifest): the terminal and session signals wait until
      // every file has its new bytes or the commit has failed.
      const TerminationHeld held;
      std::vector<Entry*> applied;
      for (Entry& entry : pending) {
        if (entry.rewrite) {
          if (const int error = entry.rewrite->apply(); error != 0) {
            (void)finish_rewrites(applied);
            drop_pending();
            return system_failure(error);
          }
          applied.push_back(&entry);
          continue;
        }
        if (const int error = entry.temporary->publish(entry.name, entry.replaces); error != 0) {
          (void)finish_rewrites(applied);
          drop_pending();
          return system_failure(error);
        }
        if (!durable_first) folders[entry.folder].unsynced = true;
      }
      const int error = finish_rewrites(applied);
      drop_pending();
      if (error != 0) return system_failure(error);
    }
    // Many folders (links leading all over the bundle) would hold many
    // descriptors: past the limit they are synced and let go.
    if (folders.size() > open_limit) {
      const int error = sync_together({});
      folders.clear();
      if (error != 0) return system_failure(error);
    }
    return {};
  }

  // The files added so far, committed before a file that must be written at
  // once or when descriptors run short: the terminating signals are held from
  // here until the batch's own commit, so that the batch still ends all old or
  // all new.
  Result<void, std::string> commit_part() {
    if (!held_until_commit) held_until_commit.emplace();
    return commit_pending();
  }

  Result<void, std::string> commit() {
    auto committed = commit_pending();
    held_until_commit.reset();
    return committed;
  }

  Result<void, std::string> add(int caller_folder_fd, const std::string& name, const Content& content);

  // Declared first so that the temporaries, which use these descriptors, go
  // first, and a signal held for the batch comes through once they are gone.
  std::vector<Folder> folders;
  std::optional<TerminationHeld> held_until_commit;
  std::vector<Entry> pending;
  std::size_t open_limit = open_temporaries_limit();
  // The descriptors pending entries hold: one per temporary, at most three
  // per rewrite (counted as three).
  std::size_t open_descriptors = 0;
  bool keep_identical = false;
  // With keep_identical, the entries waiting for their names ("folder/name"):
  // a file added again before a commit is written, since the bytes it holds
  // now are about to be replaced by the earlier addition.
  std::unordered_set<std::string> pending_names;
  // The files (device and inode) of the pending rewrites, which hold their locks.
  struct IdentityHash {
    std::size_t operator()(const std::pair<dev_t, ino_t>& identity) const noexcept {
      return std::hash<ino_t>()(identity.second) * 31 + std::hash<dev_t>()(identity.first);
    }
  };
  std::unordered_set<std::pair<dev_t, ino_t>, IdentityHash> rewritten_files;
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
  const ProcessFacts facts = ProcessFacts::now();

  bool replaces = false;
  bool existing_file = false;
  UniqueFd file(-1);
  bool readable = false;
  struct stat info {};

  // A file rewritten where it stands is made ready now and rewritten at the
  // commit, with the others; one whose old bytes cannot be copied is
  // rewritten now, after the files added before it are committed.
  const auto in_place = [&]() -> Result<void, std::string> {
    if (readable) {
      // A file already waiting to be rewritten (added twice, or under another
      // of its names) holds its lock: the rewrite waiting first goes first.
      const std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
      if (open_descriptors + kRewriteDescriptors > open_limit || rewritten_files.contains(identity)) {
        if (auto committed = commit_part(); !committed) return committed;
      }
      auto prepared = PreparedRewrite::prepare(folder_fd, name, file, content, facts);
      if (!prepared) return make_unexpected(std::move(prepared.error()));
      if (*prepared) {
        const bool old_bytes = (*prepared)->copy_fd() >= 0;
        open_descriptors += kRewriteDescriptors;
        rewritten_files.insert(identity);
        if (keep_identical) pending_names.insert(std::to_string(folder_index) + '/' + name);
        pending.push_back(Entry{std::nullopt, std::move(*prepared), folder_index, name, true, old_bytes});
        return {};
      }
    }
    if (auto committed = commit_part(); !committed) return committed;
    return rewrite_in_place(file, content, facts);
  };

  if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    replaces = true;
    // A link found here is replaced, never followed (see the header).
    if (!S_ISLNK(info.st_mode)) {
      // Refused exactly as a direct write would be (a read-only file, a folder);
      // a regular file is opened for reading as well, for a copy of its bytes.
      if (S_ISREG(info.st_mode)) {
        file = open_found(folder_fd, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC, false);
        readable = file.get() >= 0;
      }
      if (file.get() < 0) {
        file = open_found(folder_fd, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC, S_ISFIFO(info.st_mode));
      }
      if (file.get() < 0) return system_failure(errno);
      if (::fstat(file.get(), &info) != 0) return system_failure(errno);
      if (!S_ISREG(info.st_mode)) {
        if (auto committed = commit_part(); !committed) return committed;
        file.close();
        return write_directly(folder_fd, name, content, S_ISFIFO(info.st_mode));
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
      if (info.st_nlink > 1 || rename_refused) return in_place();
    }
  } else if (errno != ENOENT) {
    return system_failure(errno);
  }

  if (facts.exceeds_size_limit(content)) return system_failure(EFBIG);
  auto made = Temporary::open(folder_fd, name, "tmp", existing_file ? 0600 : 0666, facts.pid);
  if (!made && (made.error() == EMFILE || made.error() == ENFILE) && !pending.empty()) {
    if (auto committed = commit_part(); !committed) return committed;
    made = Temporary::open(folder_fd, name, "tmp", existing_file ? 0600 : 0666, facts.pid);
  }
  if (!made) {
    // A writable file in a folder that takes no new names can still be
    // rewritten where it stands, as a direct write would.
    if (existing_file && folder_takes_no_names(made.error())) return in_place();
    return system_failure(made.error());
  }
  Temporary& temporary = *made;
  if (existing_file) {
    // The new file must not be open to anyone the old one was closed to, nor
    // closed to anyone it was open to. Where the owner, group, mode or
    // attributes cannot be given to it (an owner we may not give away, a
    // filesystem without modes or without attributes), the old file is
    // rewritten where it stands, which keeps them all.
    const auto refused = [&](int error) -> Result<void, std::string> {
      if (!refused_by_filesystem(error)) return system_failure(error);
      temporary.drop();
      return in_place();
    };
    // The owner and group first: a change of owner clears the set-user-ID
    // and set-group-ID bits that the mode then puts back.
    struct stat mine {};
    if (::fstat(temporary.fd(), &mine) != 0) return system_failure(errno);
    const bool owner_changes = mine.st_uid != info.st_uid || mine.st_gid != info.st_gid;
    if (owner_changes && ::fchown(temporary.fd(), info.st_uid, info.st_gid) != 0) return refused(errno);
    // A filesystem that shows one mode for all its files (FAT) may refuse to
    // set one: only a mode that differs is set.
    if ((owner_changes || (mine.st_mode & 07777) != (info.st_mode & 07777)) &&
        ::fchmod(temporary.fd(), info.st_mode & 07777) != 0) {
      return refused(errno);
    }
    if (const int error = copy_attributes(file.get(), temporary.fd()); error != 0) return refused(error);
  }
  if (auto written = write_all(temporary.fd(), content); !written) return written;
  // Past the share of descriptors a batch may hold, a temporary is named and
  // closed now (the signals that end the program still remove it), so that the whole batch
  // still takes one sync.
  if (open_descriptors >= open_limit) {
    if (const int error = temporary.take_hidden_name(); error != 0) return system_failure(error);
    if (const int error = temporary.close(); error != 0) return system_failure(error);
  } else {
    ++open_descriptors;
  }
  if (keep_identical) pending_names.insert(std::to_string(folder_index) + '/' + name);
  pending.push_back(
      Entry{std::move(temporary), std::nullopt, folder_index, name, replaces, existing_file && info.st_size > 0});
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

}  // namespace jtf
