// UTF-8 validation and decoding, Unicode White_Space trimming and the
// file-name sanitiser.

#include "json_text_files/text.h"

#include <cstdint>
#include <cstring>

namespace jtf {

// Accepts exactly the well-formed UTF-8 byte sequences. Lead bytes must be C2 to F4. The second
// byte has a narrower range after E0, ED, F0 and F4, and every later byte must be a continuation
// byte. An empty view is valid.
bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Plain ASCII runs are checked eight bytes at a time.
    while (i + 8 <= n) {
      // memcpy reads the eight bytes without needing alignment. If any byte has its high bit set,
      // the word is left to the byte-by-byte check below.
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    // low and high bound only the first continuation byte. For example, E0 80 80 is an overlong
    // form and fails because 80 is below A0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;        // no overlong forms
      else if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      else if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end of the input is ill-formed, so F0 9F at the very end returns
    // false.
    if (n - i < length) return false;
    if (s[i + 1] < low || s[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Returns the length of the well-formed sequence at the start of text. It returns 0 when text is
// empty or begins with an ill-formed run. A U+FFFD spelled out in the input counts as well formed,
// with length 3.
std::size_t utf8_sequence_length(std::string_view text) {
  if (text.empty()) return 0;
  char32_t code_point;
  const std::size_t length = decode_utf8_at(text, 0, code_point);
  // A replacement character stands for an ill-formed run unless it was
  // written as such (EF BF BD).
  if (code_point == 0xFFFD && !(length == 3 && text.substr(0, 3) == "\xEF\xBF\xBD")) return 0;
  return length;
}

// Decodes the code point starting at i, which must be below text.size(), and returns the number of
// bytes used. E2 82 AC gives U+20AC with length 3: the lead keeps 0x2, then each continuation adds
// six bits, giving 0x82 and then 0x20AC.
std::size_t decode_utf8_at(std::string_view text, std::size_t i, char32_t& code_point) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char c = s[i];
  if (c < 0x80) {
    code_point = c;
    return 1;
  }
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    value = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    value = c & 0x0F;
    if (c == 0xE0) low = 0xA0;        // no overlong forms
    else if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    value = c & 0x07;
    if (c == 0xF0) low = 0x90;
    else if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // A byte that cannot start a sequence (a continuation byte, C0, C1, or F5 to FF) becomes one
    // replacement covering one byte.
    code_point = 0xFFFD;
    return 1;
  }
  // The maximal subpart: the lead byte and every continuation byte that could
  // still begin a well-formed sequence are consumed together.
  std::size_t k = 1;
  for (; k < length; ++k) {
    if (i + k >= n) break;
    const unsigned char next = s[i + k];
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (next < lo || next > hi) break;
    value = (value << 6) | (next & 0x3F);
  }
  // For E2 82 41 the loop stops at k = 2. U+FFFD then covers E2 82, and the 41 is decoded on its
  // own by the next call.
  if (k < length) {
    code_point = 0xFFFD;
    return k;
  }
  code_point = value;
  return length;
}

// Returns the input unchanged when it is already valid. Otherwise each maximal ill-formed subpart
// becomes one U+FFFD, so 61 FF 62 becomes a, U+FFFD, b.
std::string utf8_with_replacements(std::string bytes) {
  if (is_valid_utf8(bytes)) return bytes;
  const std::string_view text = bytes;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t i = 0;
  while (i < text.size()) {
    // Well-formed runs are copied whole; only the broken ones are rewritten.
    std::size_t run_end = i;
    char32_t code_point = 0;
    std::size_t length = 0;
    while (run_end < text.size()) {
      length = decode_utf8_at(text, run_end, code_point);
      if (code_point == 0xFFFD && !(length == 3 && text.substr(run_end, 3) == "\xEF\xBF\xBD")) break;
      run_end += length;
    }
    out.append(text.substr(i, run_end - i));
    if (run_end == text.size()) break;
    append_utf8(out, 0xFFFD);
    // length is that of the ill-formed run that ended the inner loop, so exactly those bytes are
    // skipped after writing the replacement.
    i = run_end + length;
  }
  return out;
}

// Surrogates and values above U+10FFFF have no UTF-8 form and are written as U+FFFD. For U+00E9
// the two bytes are C0|3 = C3 and 80|29 = A9.
void append_utf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// True for space and tab through carriage return. Above ASCII, it is true for the listed code
// points and for U+2000 to U+200A.
bool is_unicode_whitespace(char32_t cp) {
  if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
  if (cp < 0x85) return false;
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// Start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  // end must be above 0. The walk steps back over at most three continuation bytes, the most a
  // four-byte sequence has, and never goes below offset 0.
  std::size_t start = end - 1;
  std::size_t steps = 0;
  while (start > 0 && steps < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
    ++steps;
  }
  return start;
}

bool is_unsafe_in_file_name(unsigned char c, std::string_view also_unsafe) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || also_unsafe.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string_view trim_unicode_whitespace_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = previous_start(text, end);
    char32_t cp;
    const std::size_t length = decode_utf8_at(text, start, cp);
    // The decoded sequence must end exactly at end. Stray continuation bytes or a broken tail stop
    // the trim and stay in place.
    if (start + length != end || !is_unicode_whitespace(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp;
    const std::size_t length = decode_utf8_at(text, begin, cp);
    // An ill-formed byte decodes as U+FFFD, which is not white space, so trimming from the front
    // stops there.
    if (!is_unicode_whitespace(cp)) break;
    begin += length;
  }
  return trim_unicode_whitespace_end(text.substr(begin));
}

namespace {

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

// Only A to Z are folded; all other bytes, including those of multi-byte characters, must match
// exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

// Copies text but writes one underscore for each unsafe character: control characters, DEL, both
// slashes and any byte listed in also_unsafe. C1 controls and each byte of an ill-formed run are
// also replaced, so a/b becomes a_b and a lone E2 82 becomes two underscores.
std::string file_name_safe(std::string_view text, std::string_view also_unsafe) {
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
    // Single-byte results only occur for ASCII, so also_unsafe is matched only against ASCII
    // characters, never against parts of multi-byte ones.
    const auto second = length > 1 ? static_cast<unsigned char>(text[1]) : 0;
    // U+0080 to U+009F are the C1 control characters.
    const bool c1_control = lead == 0xC2 && second <= 0x9F;
    if ((length == 1 && is_unsafe_in_file_name(lead, also_unsafe)) || c1_control) {
      safe.push_back('_');
    } else {
      safe.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return safe;
}

}  // namespace jtf
