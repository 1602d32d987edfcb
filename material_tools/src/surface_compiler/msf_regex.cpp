/*
 * Runs compiled PCRE2 patterns over a subject. MsfPattern keeps the compiled code behind a shared
 * pointer, so copies share it. A Scan validates the subject once, owns match data sized from the
 * pattern, and moves its offset past each match. Each RegexMatch it returns views that match data
 * and the subject, so it holds only until the next call to next() or the end of the Scan.
 */
#include "surface_compiler/msf_regex.h"

#include <algorithm>

#include "common/unicode_pattern.h"
#include "json_text_files/text.h"

namespace kesto {

// Keeps the PCRE2 type out of the header.
struct MsfPattern::Code {
  Pcre2Code code;
};

jtf::Result<MsfPattern, std::string> MsfPattern::compile(std::string_view pattern) {
  auto code = compile_unicode_pattern(pattern);
  if (!code) return jtf::make_unexpected(std::move(code).error());
  MsfPattern result;
  auto holder = std::make_shared<Code>();
  holder->code = std::move(*code);
  result.code_ = std::move(holder);
  return result;
}

std::optional<std::string_view> RegexMatch::group(std::size_t index) const {
  if (index >= group_count_) return std::nullopt;
  const std::size_t begin = offsets_[2 * index];
  const std::size_t end = offsets_[2 * index + 1];
  // PCRE2 marks a group that took no part as unset.
  if (begin == PCRE2_UNSET || end == PCRE2_UNSET) return std::nullopt;
  return subject_.substr(begin, end - begin);
}

MsfPattern::Scan::Scan(const MsfPattern& pattern, std::string_view subject) : pattern_(pattern), subject_(subject) {
  // One validation up front lets every match skip PCRE2's own check, which
  // would otherwise re-read the whole subject at each step of the scan.
  done_ = !jtf::is_valid_utf8(subject);
  // An invalid subject gets no match data and then simply has no matches.
  if (!done_) match_data_ = pcre2_match_data_create_from_pattern(pattern_.code_->code.get(), nullptr);
}

MsfPattern::Scan::~Scan() { pcre2_match_data_free(static_cast<pcre2_match_data*>(match_data_)); }

jtf::Result<const RegexMatch*, std::string> MsfPattern::Scan::next() {
  // An offset equal to the size is still tried, so an empty match at the very end is found.
  if (done_ || offset_ > subject_.size()) return nullptr;
  auto* data = static_cast<pcre2_match_data*>(match_data_);
  // pcre2_match_data_create_from_pattern gives null when it cannot allocate.
  if (data == nullptr) return jtf::make_unexpected(std::string("out of memory"));
  auto matched = match_unicode_pattern(pattern_.code_->code.get(), subject_, offset_, data);
  if (!matched || !*matched) done_ = true;
  if (!matched) return jtf::make_unexpected(std::move(matched).error());
  if (!*matched) return nullptr;
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data);
  const std::size_t group_count = pcre2_get_ovector_count(data);
  const std::size_t match_end = offsets[1];
  if (match_end > offsets[0]) {
    offset_ = match_end;
  } else {
    // An empty match moves the scan on by one whole character.
    offset_ = match_end + std::max<std::size_t>(1, jtf::utf8_sequence_length(subject_.substr(match_end)));
  }
  // Replaces the previous match, whose offsets this same match data held.
  current_.emplace(subject_, offsets, group_count);
  return &*current_;
}

jtf::Result<bool, std::string> MsfPattern::matches_anywhere(std::string_view subject) const {
  Scan scan(*this, subject);
  auto match = scan.next();
  if (!match) return jtf::make_unexpected(std::move(match).error());
  return *match != nullptr;
}

}  // namespace kesto
