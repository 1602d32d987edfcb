#pragma once
// Source files as text: UTF-16 after its byte-order marks, UTF-8 otherwise,
// and never a failure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// The 16-bit units of the bytes, two bytes each (low byte first, or high byte
// first); a last odd byte is ignored.
std::vector<std::uint16_t> decode_utf16_le(std::string_view bytes);
std::vector<std::uint16_t> decode_utf16_be(std::string_view bytes);

// UTF-8 text from UTF-16 units: a high surrogate followed by a low one is one
// character; every other surrogate becomes U+FFFD.
std::string utf16_units_to_utf8(const std::vector<std::uint16_t>& units);

// The text of a source file. FF FE and FE FF mark UTF-16 (little- and
// big-endian; the mark is dropped); everything else is UTF-8 with one U+FFFD
// per maximal ill-formed subsequence, and a UTF-8 mark stays as U+FEFF.
std::string decode_source_text(std::string bytes);

}  // namespace kesto
