#pragma once
// The fixed patterns of the surface compiler on PCRE2 (UTF, Unicode
// properties, LF newlines, JIT when available). "\s" is rewritten into the
// Unicode White_Space set before compiling: PCRE2's own "\s" also takes
// U+180E, which is not white space for the rest of the compiler.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/result.h"

namespace kesto {

// One match: the whole match is group 0; a group that took no part is none.
class RegexMatch {
 public:
  RegexMatch(std::string_view subject, const std::size_t* offsets, std::size_t group_count)
      : subject_(subject), offsets_(offsets), group_count_(group_count) {}
  std::optional<std::string_view> group(std::size_t index) const;
  std::string_view text(std::size_t index) const { return group(index).value_or(std::string_view()); }
  std::size_t start(std::size_t index = 0) const { return offsets_[2 * index]; }
  std::size_t end(std::size_t index = 0) const { return offsets_[2 * index + 1]; }

 private:
  std::string_view subject_;
  const std::size_t* offsets_;
  std::size_t group_count_;
};

class MsfPattern {
 public:
  // The engine's error text on failure.
  static jtf::Result<MsfPattern, std::string> compile(std::string_view pattern);

  // Calls `visit(const RegexMatch&)` for each match, left to right, without
  // overlap. A subject that is not valid UTF-8 has no matches. Fails with the
  // engine's message when the engine gave up on the subject (see
  // match_unicode_pattern), never mistaking that for "no further match".
  template <class F>
  jtf::Result<void, std::string> for_each_match(std::string_view subject, F&& visit) const {
    Scan scan(*this, subject);
    while (true) {
      auto match = scan.next();
      if (!match) return jtf::make_unexpected(std::move(match).error());
      if (*match == nullptr) return {};
      visit(**match);
    }
  }
  jtf::Result<bool, std::string> matches_anywhere(std::string_view subject) const;

  // Match by match, for callers that stop early: the next match, none at the
  // end, or the engine's message.
  class Scan {
   public:
    Scan(const MsfPattern& pattern, std::string_view subject);
    ~Scan();
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;
    jtf::Result<const RegexMatch*, std::string> next();

   private:
    const MsfPattern& pattern_;
    std::string_view subject_;
    void* match_data_ = nullptr;
    std::size_t offset_ = 0;
    bool done_ = false;
    std::optional<RegexMatch> current_;
  };

 private:
  struct Code;
  std::shared_ptr<const Code> code_;
};

}  // namespace kesto
