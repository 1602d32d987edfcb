#pragma once
// Where a JSON string's plain run ends: the writer escapes up to there, the
// readers copy up to there. One function, so that writer and readers agree on
// which bytes stop a string (a quote, a backslash, a control byte). Not part
// of the library's interface: it sits here only so that the AST payload's own
// reader in material_tools scans strings the same way.

#include <cstddef>
#include <string_view>

namespace jtf::detail {

inline bool is_string_stop(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == '"' || byte == '\\';
}

// The index of the first byte of `text` at or after `from` that stops a JSON
// string, or text.size() if none does, a byte at a time.
inline std::size_t next_string_stop(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (is_string_stop(text[i])) return i;
  }
  return text.size();
}

}  // namespace jtf::detail
