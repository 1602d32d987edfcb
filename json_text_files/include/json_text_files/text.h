#pragma once
// UTF-8 text: validation, decoding one code point at a time, Unicode
// White_Space (not only ASCII) and the file-name sanitiser.

#include <cstddef>
#include <string>
#include <string_view>

namespace jtf {

// Whether the bytes form valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when
// it starts with an ill-formed one (or is empty).
std::size_t utf8_sequence_length(std::string_view text);

// Decodes the code point that starts at byte `i`. Returns its length in bytes;
// an ill-formed sequence yields U+FFFD and the length of its maximal
// ill-formed subsequence (at least 1), so a loop never stalls and each broken
// run stands for one replacement character.
std::size_t decode_utf8_at(std::string_view text, std::size_t i, char32_t& code_point);

// The bytes as UTF-8 text that never fails: every maximal ill-formed
// subsequence becomes one U+FFFD (decoded by decode_utf8_at). Valid input is
// handed back as it came, without a copy.
std::string utf8_with_replacements(std::string bytes);

// Appends the UTF-8 form of a code point (surrogates and values past U+10FFFF
// become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// Unicode White_Space trimming (not only ASCII).
bool is_unicode_whitespace(char32_t code_point);
std::string_view trim_unicode_whitespace(std::string_view text);
std::string_view trim_unicode_whitespace_end(std::string_view text);
inline bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

// ASCII letters folded to lower case; every other byte unchanged.
std::string ascii_lower(std::string_view text);
// Equal once ASCII letters are folded (no other case folding).
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// A text made safe as one file-name component: "/", "\", control characters
// (C0, DEL, C1), bytes that are not valid UTF-8 and the ASCII characters of
// `also_unsafe` become "_".
std::string file_name_safe(std::string_view text, std::string_view also_unsafe = ":");

}  // namespace jtf
