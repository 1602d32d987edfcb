#pragma once
// Where a JSON string's plain run ends: the writer escapes up to there, the
// readers copy up to there. One function, so that writer and readers agree on
// which bytes stop a string (a quote, a backslash, a control byte). Not part
// of the library's interface: it sits here only so that the AST payload's own
// reader in material_tools scans strings the same way.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace jtf::detail {

// Whether any of the eight bytes at `bytes` is a control character, a quote
// or a backslash. Exact: a byte is flagged only when it is one of those.
inline bool has_string_stop_within(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) != 0;
}

inline bool is_string_stop(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == '"' || byte == '\\';
}

// The index of the first byte of `text` at or after `from` that stops a JSON
// string, or text.size() if none does. Eight bytes at a time; the last few
// are looked at padded with blanks, which never stop one.
inline std::size_t next_string_stop(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i + 8 <= text.size()) {
    if (has_string_stop_within(text.data() + i)) break;
    i += 8;
  }
  if (i + 8 > text.size()) {
    char word[8];
    std::memset(word, ' ', sizeof word);
    std::memcpy(word, text.data() + i, text.size() - i);
    if (!has_string_stop_within(word)) return text.size();
  }
  for (; i < text.size(); ++i) {
    if (is_string_stop(text[i])) return i;
  }
  return text.size();
}

}  // namespace jtf::detail
