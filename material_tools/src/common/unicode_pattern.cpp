#include "common/unicode_pattern.h"

#include <algorithm>
#include <limits>

namespace kesto {

namespace {

// The set jtf::is_unicode_whitespace answers for.
constexpr std::string_view kWhiteSpaceItems =
    R"(\t-\r\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";

// Steps the engine may take per byte of the subject, beyond its own default
// budget. The patterns of the program visit each byte a few times at most.
constexpr std::uint64_t kMatchStepsPerByte = 16;

std::string engine_message(int error_code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(error_code, buffer, sizeof buffer);
  return length > 0 ? std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length))
                    : "error " + std::to_string(error_code);
}

}  // namespace

std::string with_unicode_white_space(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 4 * kWhiteSpaceItems.size());
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 's') {
        if (in_class) {
          out.append(kWhiteSpaceItems);
        } else {
          out.push_back('[');
          out.append(kWhiteSpaceItems);
          out.push_back(']');
        }
      } else {
        out.append(pattern.substr(i, 2));
      }
      ++i;
      continue;
    }
    if (!in_class && c == '[') {
      in_class = true;
      out.push_back(c);
      // A "]" right after "[" or "[^" is a member, not the end of the class.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out.push_back(pattern[++i]);
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out.push_back(pattern[++i]);
      continue;
    }
    if (in_class && c == ']') in_class = false;
    out.push_back(c);
  }
  return out;
}

jtf::Result<Pcre2Code, std::string> compile_unicode_pattern(std::string_view pattern, std::uint32_t extra_options) {
  const std::string rewritten = with_unicode_white_space(pattern);
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  Pcre2Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rewritten.data()), rewritten.size(),
                               PCRE2_UTF | PCRE2_UCP | extra_options, &error_code, &error_offset, context));
  pcre2_compile_context_free(context);
  if (!code) return jtf::make_unexpected(engine_message(error_code) + " at offset " + std::to_string(error_offset));
  // Without JIT support the interpreter serves the same matches, only slower.
  (void)pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  return code;
}

jtf::Result<bool, std::string> match_unicode_pattern(const pcre2_code* code, std::string_view subject,
                                                     std::size_t offset, pcre2_match_data* data,
                                                     std::uint32_t options) {
  // One context serves every search of the process; only its budget changes.
  static pcre2_match_context* const context = pcre2_match_context_create(nullptr);
  if (context == nullptr) return jtf::make_unexpected(engine_message(PCRE2_ERROR_NOMEMORY));
  std::uint32_t default_limit = 0;
  pcre2_config(PCRE2_CONFIG_MATCHLIMIT, &default_limit);
  const std::uint64_t budget = std::max<std::uint64_t>(default_limit, kMatchStepsPerByte * subject.size());
  pcre2_set_match_limit(context, static_cast<std::uint32_t>(
                                     std::min<std::uint64_t>(budget, std::numeric_limits<std::uint32_t>::max())));
  const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                                 options | PCRE2_NO_UTF_CHECK, data, context);
  // 0 means the match data had too few pairs for the groups; the match stands.
  if (result >= 0) return true;
  if (result == PCRE2_ERROR_NOMATCH) return false;
  return jtf::make_unexpected(engine_message(result));
}

}  // namespace kesto
