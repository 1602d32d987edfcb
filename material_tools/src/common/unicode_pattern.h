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

}  // namespace kesto
