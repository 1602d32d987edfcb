/*
 * Compiles patterns with PCRE2 after spelling each `\s` as the Unicode White_Space set, and walks
 * a subject's matches left to right. compile compiles the rewritten pattern for UTF-8 with Unicode
 * properties and LF line ends, tries JIT, and keeps the code in a shared holder. A Scan checks the
 * subject's UTF-8 once. Each next() resumes where the previous match ended and returns a
 * RegexMatch that the following call rebuilds. matches_anywhere stops a Scan at its first match.
 */
#include "msf_parser/msf_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

#include "json_text_files/text.h"

namespace kesto {

namespace {

// Unicode White_Space, the set that trimming uses everywhere else.
constexpr std::string_view kWhiteSpaceItems =
    "\\t-\\r\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}";

}  // namespace

// Frees the compiled code when destroyed; compile puts it behind a shared pointer, so every holder
// of that pointer uses the one code.
struct MsfPattern::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

// Every other escape is copied as a pair, so `\\s` stays an escaped backslash and a plain s, and
// `\]` does not end a class. Example: `a\sb` becomes `a[items]b`, while in `[x\s]` the items go in
// bare after the x, with no nested brackets.
std::string with_white_space_class(std::string_view pattern) {
  std::string out;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 's') {
        if (in_class) {
          out += kWhiteSpaceItems;
        } else {
          out += '[';
          out += kWhiteSpaceItems;
          out += ']';
        }
      } else {
        out += c;
        out += pattern[i + 1];
      }
      ++i;
      continue;
    }
    if (!in_class && c == '[') {
      in_class = true;
      out += c;
      // A "]" right after "[" or "[^" is a member, not the end of the class.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (in_class && c == ']') in_class = false;
    out += c;
  }
  return out;
}

jtf::Result<MsfPattern, std::string> MsfPattern::compile(std::string_view pattern) {
  const std::string rewritten = with_white_space_class(pattern);
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rewritten.data()), rewritten.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(error_code, buffer, sizeof buffer);
    std::string text = length > 0 ? std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length))
                                   : std::string("unknown error");
    // The offset counts bytes of the rewritten pattern, so after any `\s` it lies further on than
    // in the caller's text.
    return jtf::make_unexpected(text + " at offset " + std::to_string(error_offset));
  }
  // Without JIT support the interpreter serves the same matches.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  MsfPattern result;
  auto holder = std::make_shared<Code>();
  holder->code = code;
  result.code_ = std::move(holder);
  return result;
}

std::optional<std::string_view> RegexMatch::group(std::size_t index) const {
  if (index >= group_count_) return std::nullopt;
  // The offsets hold a begin and an end per group, group 0 being the whole match; group 1 at
  // offsets 4 and 7 gives the three bytes from byte 4.
  const std::size_t begin = offsets_[2 * index];
  const std::size_t end = offsets_[2 * index + 1];
  if (begin == PCRE2_UNSET || end == PCRE2_UNSET) return std::nullopt;
  return subject_.substr(begin, end - begin);
}

MsfPattern::Scan::Scan(const MsfPattern& pattern, std::string_view subject) : pattern_(pattern), subject_(subject) {
  // One validation up front lets every match skip PCRE2's own check, which
  // would otherwise re-read the whole subject at each step of the scan.
  done_ = !jtf::is_valid_utf8(subject);
  if (!done_) match_data_ = pcre2_match_data_create_from_pattern(pattern_.code_->code, nullptr);
}

MsfPattern::Scan::~Scan() { pcre2_match_data_free(static_cast<pcre2_match_data*>(match_data_)); }

const RegexMatch* MsfPattern::Scan::next() {
  if (done_ || offset_ > subject_.size()) return nullptr;
  auto* data = static_cast<pcre2_match_data*>(match_data_);
  const int rc = pcre2_match(pattern_.code_->code, reinterpret_cast<PCRE2_SPTR>(subject_.data()), subject_.size(),
                             offset_, PCRE2_NO_UTF_CHECK, data, nullptr);
  if (rc <= 0) {
    done_ = true;
    return nullptr;
  }
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data);
  const std::size_t group_count = pcre2_get_ovector_count(data);
  // Example: on "ab", a pattern that can match empty sets offset_ to 1 after an empty match at 0,
  // and to 3 after one at 2, which ends the scan at the next call.
  const std::size_t match_end = offsets[1];
  if (match_end > offsets[0]) {
    offset_ = match_end;
  } else {
    // An empty match moves the scan on by one whole character.
    offset_ = match_end + std::max<std::size_t>(1, jtf::utf8_sequence_length(subject_.substr(match_end)));
  }
  // The previous match is destroyed and rebuilt in the same place, so a pointer from an earlier
  // call now shows this match.
  current_.emplace(subject_, offsets, group_count);
  return &*current_;
}

// A subject that is not valid UTF-8 gives false, because its Scan starts done.
bool MsfPattern::matches_anywhere(std::string_view subject) const {
  Scan scan(*this, subject);
  return scan.next() != nullptr;
}

}  // namespace kesto
