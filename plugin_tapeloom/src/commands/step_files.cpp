/*
 * Names a bundle's step files and checks that a manifest's file path stays inside the bundle.
 */
#include "commands/step_files.h"

#include <fmt/core.h>

#include "json_text_files/text.h"

namespace tapeloom {

// The position 3 gives "03", while 123 keeps all three digits.
std::string step_number(std::size_t position) { return fmt::format("{:02}", position); }

std::string step_file_path(std::string_view number, std::string_view id, std::string_view type,
                           bool earlier_text) {
  // With number "03", id "a" and type "note", this gives "steps/03-a-note.md", provided
  // file_name_safe leaves those names as they are.
  return fmt::format("{}/{}-{}-{}{}", kStepsFolder, number, jtf::file_name_safe(id), jtf::file_name_safe(type),
                     earlier_text ? "-before.md" : ".md");
}

// Each component is compared whole: "a/../b" fails, "..b" passes, and an empty path passes.
bool stays_inside_bundle(std::string_view relative_path) {
  if (relative_path.starts_with('/')) return false;
  while (true) {
    const auto slash = relative_path.find('/');
    if (relative_path.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) return true;
    relative_path.remove_prefix(slash + 1);
  }
}

}  // namespace tapeloom
