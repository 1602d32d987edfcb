/*
 * Splits path text into its last component, stem, extension and parent, and joins two parts,
 * returning views into the caller's text without touching the file system. last_component serves
 * both path_file_name and path_parent, so both skip trailing separators and "." components alike.
 * path_stem builds on path_file_name, and path_parent and path_join know only '/'.
 */
#include "json_text_files/paths.h"

namespace jtf {

namespace {

bool is_separator(char c, PathSeparators separators) {
  return c == '/' || (separators == PathSeparators::SlashOrBackslash && c == '\\');
}

struct LastComponent {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Walks components from the end, passing over empty ones and "." ones that
// follow something ("dir/." is "dir"; a lone "." stays, naming the current folder).
std::optional<LastComponent> last_component(std::string_view path, PathSeparators separators) {
  std::size_t end = path.size();
  while (end > 0) {
    while (end > 0 && is_separator(path[end - 1], separators)) --end;
    std::size_t begin = end;
    while (begin > 0 && !is_separator(path[begin - 1], separators)) --begin;
    // Empty text, or separators only such as "/" or "//", has no component.
    if (begin == end) return std::nullopt;
    // For "a/./" the "." at 2..3 is dropped and the walk ends on "a".
    if (begin > 0 && path.substr(begin, end - begin) == ".") {
      end = begin;
      continue;
    }
    return LastComponent{begin, end};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> path_file_name(std::string_view path, PathSeparators separators) {
  const auto last = last_component(path, separators);
  if (!last) return std::nullopt;
  const std::string_view name = path.substr(last->begin, last->end - last->begin);
  // A lone "." or a final ".." names a folder, not a file.
  if (name == "." || name == "..") return std::nullopt;
  return name;
}

std::optional<std::string_view> path_stem(std::string_view path, PathSeparators separators) {
  const auto name = path_file_name(path, separators);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // A leading dot does not start an extension, so ".profile" keeps its whole name as stem, while
  // "a.tar.gz" gives "a.tar".
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

std::optional<std::string_view> path_extension(std::string_view file_name) {
  // Without this, the dot at 1 would give an empty extension; "a." still gives an empty one.
  if (file_name == "..") return std::nullopt;
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::optional<std::string_view> path_parent(std::string_view path) {
  const auto last = last_component(path, PathSeparators::Slash);
  if (!last) return std::nullopt;
  std::size_t parent_end = last->begin;
  while (parent_end > 0 && path[parent_end - 1] == '/') --parent_end;
  // For "/b" the parent is the root "/", while a bare "b" gets an empty view rather than nullopt.
  if (parent_end == 0 && last->begin > 0) return path.substr(0, 1);
  return path.substr(0, parent_end);
}

std::string path_join(std::string_view base, std::string_view rest) {
  std::string joined(base);
  // Adds one '/' only where base lacks one; rest is appended as given.
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined.append(rest);
  return joined;
}

}  // namespace jtf
