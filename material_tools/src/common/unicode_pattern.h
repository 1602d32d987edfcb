#pragma once
// PCRE2 patterns that read text the way the rest of the program does: UTF-8
// with Unicode properties, LF newlines, and "\s" exactly the Unicode
// White_Space set (PCRE2's own "\s" also takes U+180E, which trimming keeps).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "json_text_files/result.h"

namespace kesto {

struct Pcre2CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Pcre2Code = std::unique_ptr<pcre2_code, Pcre2CodeDeleter>;

// "\s" replaced by the explicit White_Space set, inside and outside classes;
// an escaped backslash before "s" is left alone.
std::string with_unicode_white_space(std::string_view pattern);

// Compiles with UTF, UCP and `extra_options`, JIT-compiled where the engine
// supports it. The engine's message "<text> at offset N" on failure.
jtf::Result<Pcre2Code, std::string> compile_unicode_pattern(std::string_view pattern,
                                                            std::uint32_t extra_options = 0);

// Every PCRE2 search of the program goes through here. One search of
// `subject` from byte `offset` with `options`: true when the pattern matched
// (the groups are in `data`), false when it matches nowhere from there, and
// the engine's message when it gave up (match or depth limit, JIT stack, out
// of memory, ...): a search the engine abandoned is never "no match".
// The subject must be valid UTF-8; it is not checked again. The engine may
// take a fixed number of steps per byte of the subject, so a pattern that
// reads its input in linear time always completes, while one that does not
// fails instead of running for hours.
jtf::Result<bool, std::string> match_unicode_pattern(const pcre2_code* code, std::string_view subject,
                                                     std::size_t offset, pcre2_match_data* data,
                                                     std::uint32_t options = 0);

}  // namespace kesto
