#pragma once
// The JSON text scanner shared by parse_json and the typed text reader.
//
// Positions follow one rule throughout: the reader keeps `index`, the offset of
// the next unread byte. An error is reported either "here" (line and column of
// the last byte read, so column 0 right after a line feed) or "at the peek"
// (the byte about to be read). Messages and positions are part of the tools'
// output that scripts match on, so each choice between the two is deliberate.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/member_reader.h"

namespace jtf::internal {

namespace msg {
inline constexpr const char* kEofValue = "EOF while parsing a value";
inline constexpr const char* kEofList = "EOF while parsing a list";
inline constexpr const char* kEofObject = "EOF while parsing an object";
inline constexpr const char* kEofString = "EOF while parsing a string";
inline constexpr const char* kExpectedColon = "expected `:`";
inline constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr const char* kExpectedIdent = "expected ident";
inline constexpr const char* kExpectedValue = "expected value";
inline constexpr const char* kInvalidEscape = "invalid escape";
inline constexpr const char* kInvalidNumber = "invalid number";
inline constexpr const char* kNumberOutOfRange = "number out of range";
inline constexpr const char* kInvalidCodePoint = "invalid unicode code point";
inline constexpr const char* kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr const char* kKeyMustBeString = "key must be a string";
inline constexpr const char* kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr const char* kTrailingComma = "trailing comma";
inline constexpr const char* kTrailingCharacters = "trailing characters";
inline constexpr const char* kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr const char* kRecursionLimit = "recursion limit exceeded";
}  // namespace msg

struct Number {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
};

// Line (from 1) and column (bytes from the line start) of the byte before `index`.
std::pair<std::size_t, std::size_t> position_of_index(std::string_view text, std::size_t index);

// Gives back the text a reader has moved past (see Scanner::hand_back_text_to).
class TextReleaser {
 public:
  // Nothing before `index` is read again; returns the index at which to be
  // called next.
  virtual std::size_t release_before(std::size_t index) = 0;

 protected:
  ~TextReleaser() = default;
};

class Scanner {
 public:
  Scanner(std::string_view text, std::size_t index, std::size_t remaining_depth)
      : data_(text.data()), size_(text.size()), index_(index), remaining_depth_(remaining_depth) {}

  std::size_t index() const { return index_; }
  std::size_t remaining_depth() const { return remaining_depth_; }
  std::string_view text() const { return {data_, size_}; }

  // For a text already checked as a whole: strings then need no check of their
  // own, since cutting valid UTF-8 at ASCII quotes and backslashes leaves valid
  // pieces and escapes only ever add valid sequences.
  void assume_valid_utf8() { text_known_valid_ = true; }
  // Between the values of arrays and objects (where no token is half read) the
  // releaser is told once `index` has passed `first_at`, then where it asks.
  void hand_back_text_to(TextReleaser& releaser, std::size_t first_at) {
    releaser_ = &releaser;
    release_at_ = first_at;
  }

  // Offers the member `member` names to its reader (see MemberReader); set
  // before the top value is read.
  void read_member_with(const MemberReader& member) {
    if (member.path.empty()) return;
    member_reader_ = &member;
    member_level_ = 0;
  }

  // After a failed call: the message and the index whose position is reported.
  const char* error_message() const { return error_message_; }
  std::size_t error_index() const { return error_index_; }

  // Skips JSON white space; false at the end of the text, else `out` is the next byte.
  bool peek_after_whitespace(char& out) {
    index_ = skip_json_whitespace(data_, size_, index_);
    if (index_ == size_) return false;
    out = data_[index_];
    return true;
  }
  void eat_char() { ++index_; }

  bool fail_here(const char* message) {
    error_message_ = message;
    error_index_ = index_;
    return false;
  }
  bool fail_at_peek(const char* message) {
    error_message_ = message;
    error_index_ = index_ + 1 < size_ ? index_ + 1 : size_;
    return false;
  }

  // Nesting guard around arrays and objects (the caller undoes it with leave()).
  bool enter() {
    if (--remaining_depth_ == 0) return fail_at_peek(msg::kRecursionLimit);
    return true;
  }
  void leave() { ++remaining_depth_; }

  // One whole value into `out`, starting at (optional) white space.
  bool parse_value(Json& out);
  // The rest of an identifier whose first byte was consumed ("ull" of null).
  bool parse_ident(std::string_view rest);
  // A string whose opening quote was consumed; appends the decoded text.
  bool parse_string(std::string& out);
  // A number whose sign (if any) was consumed; the first digit is next.
  bool parse_number(bool positive, Number& out);

 private:
  bool parse_array(Json& out);
  bool parse_object(Json& out);
  bool read_member_itself(Json& out);
  bool parse_escape(std::string& out);
  bool parse_unicode_escape(std::string& out);
  bool decode_hex_escape(std::uint16_t& out);
  bool parse_float_tail(bool positive, std::size_t start, bool long_integer, bool nonzero,
                        Number& out);
  bool finish_float(std::size_t start, Number& out);

  char peek_or_null() const { return index_ < size_ ? data_[index_] : '\0'; }
  void release_passed_text() {
    if (index_ >= release_at_) release_at_ = releaser_->release_before(index_);
  }

  const char* data_;
  std::size_t size_;
  std::size_t index_;
  std::size_t remaining_depth_;
  const char* error_message_ = nullptr;
  std::size_t error_index_ = 0;
  std::vector<Json> pending_items_;  // items of the arrays being read, innermost last
  std::string string_scratch_;       // the string value being read
  bool text_known_valid_ = false;
  TextReleaser* releaser_ = nullptr;
  std::size_t release_at_ = static_cast<std::size_t>(-1);
  static constexpr std::size_t kOffPath = static_cast<std::size_t>(-1);
  const MemberReader* member_reader_ = nullptr;
  // How many keys of the member's path lead to the next object read, or
  // kOffPath when it is not on that path.
  std::size_t member_level_ = kOffPath;
};

// One value and nothing but white space after it, as parse_json reads a text.
bool parse_whole_value(Scanner& scanner, Json& out);

}  // namespace jtf::internal
