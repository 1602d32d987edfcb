#pragma once
// Paths inside a story bundle, resolved beneath the bundle folder. A bundle can
// come from another machine, so its links and its ".." components are outside
// input: the kernel resolves them (openat2 with RESOLVE_BENEATH) or, where that
// call is missing, we walk the path one component at a time without letting the
// system follow any link; either way a path that would leave the folder fails
// with kLeavesFolder and nothing outside is opened.

#include <cerrno>
#include <string>
#include <string_view>

#include "json_text_files/result.h"
#include "json_text_files/unique_fd.h"

namespace tapeloom {

// The failure of a path that leaves the folder (the kernel's own choice of errno).
inline constexpr int kLeavesFolder = EXDEV;

// Failures are errno values.
using FdOutcome = jtf::Result<jtf::UniqueFd, int>;

enum class Resolution {
  best,     // openat2, walking where the kernel lacks it
  walking,  // always walk; what `best` falls back to, open to tests
};

// Opens the folder the caller named, following links: the caller chose it. The
// empty path is the current folder.
FdOutcome open_folder(const std::string& path);

// Opens a relative path beneath the folder open at root_fd with the given open
// flags (never O_CREAT). Links are followed while they stay beneath the folder;
// an absolute path or link leaves it.
FdOutcome open_beneath(int root_fd, std::string_view relative, int flags, Resolution how = Resolution::best);

// Where a write to a relative path lands: the folder holding the final entry,
// open beneath the root, and the entry's name there. A link at the end is
// followed like every other, so that a link that stays inside is written
// through, while one that leaves fails instead of being written through.
struct WriteTarget {
  jtf::UniqueFd folder;
  std::string name;
};
jtf::Result<WriteTarget, int> resolve_write_target(int root_fd, std::string_view relative,
                                                   Resolution how = Resolution::best);

}  // namespace tapeloom
