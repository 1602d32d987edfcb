#pragma once
// Path texts taken apart and put together by one set of rules: "/" separates,
// empty and "." components name nothing, so "dir/", "dir/." and "dir" have the
// same last component. These look at the text only, never at the disk.

#include <optional>
#include <string>
#include <string_view>

namespace jtf {

enum class PathSeparators {
  Slash,             // this platform's rule
  SlashOrBackslash,  // names written on either platform: template names
};

// The last component; none for an empty path, a root, "." or "..".
std::optional<std::string_view> path_file_name(std::string_view path,
                                               PathSeparators separators = PathSeparators::Slash);
// The file name without its last extension; a leading dot starts no extension
// (".mtp" is its own stem).
std::optional<std::string_view> path_stem(std::string_view path, PathSeparators separators = PathSeparators::Slash);
// The text after the last "." of a file name, unless that "." is its first character.
std::optional<std::string_view> path_extension(std::string_view file_name);
// What holds the last component: "" for a bare name, "/" for a name in the
// root; none when there is no component at all (an empty path or a root).
std::optional<std::string_view> path_parent(std::string_view path);
// The two joined with one "/"; an empty base is the current folder, so the rest
// comes back alone.
std::string path_join(std::string_view base, std::string_view rest);

}  // namespace jtf
