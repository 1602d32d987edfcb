#include "commands/step_files.h"

#include <fmt/format.h>

namespace tapeloom {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

bool is_unsafe_ascii(unsigned char c) { return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':'; }

}  // namespace

std::string step_number(std::size_t position) { return fmt::format("{:02}", position); }

std::string file_name_safe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      safe.push_back('_');
      text.remove_prefix(1);
      continue;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    const auto second = length > 1 ? static_cast<unsigned char>(text[1]) : 0;
    // U+0080 to U+009F are the C1 control characters.
    const bool c1_control = lead == 0xC2 && second <= 0x9F;
    if ((length == 1 && is_unsafe_ascii(lead)) || c1_control) {
      safe.push_back('_');
    } else {
      safe.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return safe;
}

std::string step_file_path(std::string_view number, std::string_view id, std::string_view type,
                           bool earlier_text) {
  return fmt::format("{}/{}-{}-{}{}", kStepsFolder, number, file_name_safe(id), file_name_safe(type),
                     earlier_text ? "-before.md" : ".md");
}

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
