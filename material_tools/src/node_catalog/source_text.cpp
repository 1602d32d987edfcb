/*
 * Turns source file bytes into UTF-8 text without failing. A leading FF FE or FE FF mark selects
 * little- or big-endian UTF-16 for the bytes after it. The units are then joined into code points,
 * a high surrogate followed by a low one making one. All other input goes through UTF-8 with
 * replacement characters.
 */
#include "node_catalog/source_text.h"

#include "json_text_files/text.h"

namespace kesto {

namespace {

std::vector<std::uint16_t> utf16_units(std::string_view bytes, bool little_endian) {
  std::vector<std::uint16_t> units;
  units.reserve(bytes.size() / 2);
  // Stopping at i + 1 < size drops a lone last byte: five bytes give two units.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(little_endian ? static_cast<std::uint16_t>(first | (second << 8))
                                  : static_cast<std::uint16_t>((first << 8) | second));
  }
  return units;
}

bool is_high_surrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::vector<std::uint16_t> decode_utf16_le(std::string_view bytes) { return utf16_units(bytes, true); }

std::vector<std::uint16_t> decode_utf16_be(std::string_view bytes) { return utf16_units(bytes, false); }

std::string utf16_units_to_utf8(const std::vector<std::uint16_t>& units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint16_t unit = units[i];
    if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      jtf::append_utf8(text, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      // append_utf8 turns a lone surrogate into U+FFFD.
      jtf::append_utf8(text, unit);
    }
  }
  return text;
}

std::string decode_source_text(std::string bytes) {
  if (bytes.size() >= 2) {
    // A file that holds only the two-byte mark decodes to empty text.
    const std::string_view after_mark = std::string_view(bytes).substr(2);
    if (bytes[0] == '\xFF' && bytes[1] == '\xFE') return utf16_units_to_utf8(decode_utf16_le(after_mark));
    if (bytes[0] == '\xFE' && bytes[1] == '\xFF') return utf16_units_to_utf8(decode_utf16_be(after_mark));
  }
  return jtf::utf8_with_replacements(std::move(bytes));
}

}  // namespace kesto
