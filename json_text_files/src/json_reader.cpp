// The JSON text reader: one hand-written recursive-descent pass straight into
// nlohmann::json values, with our own messages, positions and nesting limit.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "json_text_files/json.h"
#include "json_text_files/json_string_scan.h"
#include "json_text_files/text.h"
#include "reader_core.h"

namespace jtf {
namespace internal {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::pair<std::size_t, std::size_t> position_of_index(std::string_view text, std::size_t index) {
  if (index > text.size()) index = text.size();
  const std::string_view before = text.substr(0, index);
  const std::size_t newline = before.rfind('\n');
  const std::size_t start_of_line = newline == std::string_view::npos ? 0 : newline + 1;
  std::size_t line = 1;
  for (std::size_t i = 0; i < start_of_line; ++i) {
    if (before[i] == '\n') ++line;
  }
  return {line, index - start_of_line};
}

// Dispatches on the first non-whitespace byte. Literals consume their first letter here and match
// the rest with parse_ident. A '-' is consumed before parse_number, which is told the sign
// instead.
bool Scanner::parse_value(Json& out) {
  char peek;
  if (!peek_after_whitespace(peek)) return fail_at_peek(msg::kEofValue);
  switch (peek) {
    case 'n':
      eat_char();
      if (!parse_ident("ull")) return false;
      out = nullptr;
      return true;
    case 't':
      eat_char();
      if (!parse_ident("rue")) return false;
      out = true;
      return true;
    case 'f':
      eat_char();
      if (!parse_ident("alse")) return false;
      out = false;
      return true;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      const bool positive = peek != '-';
      if (!positive) eat_char();
      Number number;
      if (!parse_number(positive, number)) return false;
      // The number's kind picks the stored JSON type, so unsigned, signed and float values stay
      // distinct in the tree.
      switch (number.kind) {
        case Number::Kind::Unsigned:
          out = number.u;
          break;
        case Number::Kind::Signed:
          out = number.i;
          break;
        case Number::Kind::Float:
          out = number.f;
          break;
      }
      return true;
    }
    case '"': {
      eat_char();
      // Values are built from a finished text so that they are allocated at
      // their length, not at the capacity growth would reach. Most strings
      // hold no escape and are taken straight from the input.
      const std::size_t start = index_;
      // If the first stop byte after the opening quote is the closing quote, the string holds no
      // escape or control byte and is copied directly. Otherwise index_ is left at start and
      // parse_string rescans the string from there.
      const std::size_t end = detail::next_string_stop(text(), start);
      if (end < size_ && data_[end] == '"') {
        const std::string_view text(data_ + start, end - start);
        if (text_known_valid_ || is_valid_utf8(text)) {
          index_ = end + 1;
          out = std::string(text);
          return true;
        }
      }
      // string_scratch_ is reused across strings so its storage is not reallocated for each one;
      // the value receives a copy.
      string_scratch_.clear();
      if (!parse_string(string_scratch_)) return false;
      out = string_scratch_;
      return true;
    }
    case '[':
      return parse_array(out);
    case '{':
      return parse_object(out);
    default:
      return fail_at_peek(msg::kExpectedValue);
  }
}

bool Scanner::parse_array(Json& out) {
  // enter takes one nesting level against the depth limit, and leave gives it back after the
  // closing bracket.
  if (!enter()) return false;
  eat_char();
  // No array element is on a member reader's path.
  member_level_ = kOffPath;
  // Items gather on one stack shared by all levels, so that each array is
  // allocated once, at its size, instead of growing (and leaving behind the
  // blocks it grew out of).
  const std::size_t first_item = pending_items_.size();
  bool first = true;
  for (;;) {
    char c;
    if (!peek_after_whitespace(c)) return fail_at_peek(msg::kEofList);
    if (c == ']') break;
    // After '[', a ']' closes an empty array; after a comma, a ']' is reported as a trailing
    // comma.
    if (!first) {
      if (c != ',') return fail_at_peek(msg::kExpectedListCommaOrEnd);
      eat_char();
      if (!peek_after_whitespace(c)) return fail_at_peek(msg::kEofValue);
      if (c == ']') return fail_at_peek(msg::kTrailingComma);
    }
    first = false;
    release_passed_text();
    // Parsed aside: nested arrays push onto the stack while this item is built.
    Json item;
    if (!parse_value(item)) return false;
    pending_items_.push_back(std::move(item));
  }
  leave();
  eat_char();
  // Nested arrays have already erased their own items, so the range from first_item to the end
  // holds exactly this array's elements. With 3 items pending for outer arrays and a 2-element
  // array, first_item is 3 and the array takes entries 3 and 4.
  const auto items = pending_items_.begin() + static_cast<std::ptrdiff_t>(first_item);
  out = Json::array_t(std::make_move_iterator(items), std::make_move_iterator(pending_items_.end()));
  pending_items_.erase(items, pending_items_.end());
  return true;
}

bool Scanner::parse_object(Json& out) {
  // member_level_ is read before anything below can change it. It is the index of the path key
  // this object's keys are compared with, or kOffPath. For path {"a","b"}: the top object (level
  // 0) matches "a" and gives its value level 1; an object there matches "b", the last key, and
  // offers that member to the member reader.
  const std::size_t level = member_level_;
  if (!enter()) return false;
  eat_char();
  // The object is built in place, and members are inserted straight into its map.
  out = Json::value_t::object;
  auto& members = out.get_ref<Json::object_t&>();
  bool first = true;
  std::string key;
  for (;;) {
    char c;
    if (!peek_after_whitespace(c)) return fail_at_peek(msg::kEofObject);
    if (c == '}') break;
    if (!first) {
      if (c != ',') return fail_at_peek(msg::kExpectedObjectCommaOrEnd);
      eat_char();
      if (!peek_after_whitespace(c)) return fail_at_peek(msg::kEofValue);
    }
    first = false;
    release_passed_text();
    // A '}' can only reach this point after a comma, so it is reported as a trailing comma rather
    // than as a bad key.
    if (c != '"') return fail_at_peek(c == '}' ? msg::kTrailingComma : msg::kKeyMustBeString);
    eat_char();
    key.clear();
    if (!parse_string(key)) return false;
    if (!peek_after_whitespace(c)) return fail_at_peek(msg::kEofObject);
    if (c != ':') return fail_at_peek(msg::kExpectedColon);
    eat_char();
    if (level != kOffPath) {
      const bool on_path = key == member_reader_->path[level];
      if (on_path && level + 1 == member_reader_->path.size()) {
        // For the last path key the member reader is offered the raw text first. If it declines,
        // the value is parsed as usual, with matching switched off below it.
        auto it = members.try_emplace(members.end(), std::move(key));
        if (read_member_itself(it->second)) continue;
        member_level_ = kOffPath;
        if (!parse_value(it->second)) return false;
        continue;
      }
      // Set again before every value, because parsing the previous sibling's value may have
      // changed it; a key that does not match moves its value off the path.
      member_level_ = on_path ? level + 1 : kOffPath;
    }
    // Documents usually list keys in order, so hinting at the end makes the
    // insertion constant time; a repeated key keeps its last value because the
    // value is parsed over the earlier one.
    auto it = members.try_emplace(members.end(), std::move(key));
    if (!parse_value(it->second)) return false;
  }
  leave();
  eat_char();
  return true;
}

// The member reader reads the value from here; when it declines, nothing has
// moved and the value is read as usual.
bool Scanner::read_member_itself(Json& out) {
  // The reader gets the unread rest of the input, the remaining depth and whether the text is
  // known to be valid UTF-8. It answers with the number of bytes it consumed, or with an empty
  // result to decline.
  const auto read = member_reader_->read(
      MemberText{std::string_view(data_ + index_, size_ - index_), remaining_depth_, text_known_valid_});
  if (!read) return false;
  index_ += *read;
  // No other reader of the document may meet a value standing for records
  // it cannot see: the member is left as a plain null.
  out = nullptr;
  return true;
}

// Matches the rest of a literal byte by byte; on a mismatch, index_ has already moved past the
// wrong byte when the failure is raised.
bool Scanner::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    if (index_ == size_) return fail_here(msg::kEofValue);
    if (data_[index_++] != expected) return fail_here(msg::kExpectedIdent);
  }
  return true;
}

// Appends to out, which may already hold text: out_start marks where this string begins. Plain
// runs between stops are copied whole and escapes are decoded between them. UTF-8 is checked once,
// over the finished part only.
bool Scanner::parse_string(std::string& out) {
  const std::size_t out_start = out.size();
  std::size_t start = index_;
  for (;;) {
    index_ = detail::next_string_stop(text(), index_);
    if (index_ == size_) return fail_here(msg::kEofString);
    const char b = data_[index_];
    if (b == '"') {
      out.append(data_ + start, index_ - start);
      ++index_;
      if (!text_known_valid_ && !is_valid_utf8(std::string_view(out).substr(out_start))) {
        return fail_here(msg::kInvalidCodePoint);
      }
      return true;
    }
    if (b == '\\') {
      out.append(data_ + start, index_ - start);
      ++index_;
      if (!parse_escape(out)) return false;
      start = index_;
      continue;
    }
    // Any other stop byte is reported as a control character, after index_ has moved past it.
    ++index_;
    return fail_here(msg::kControlCharacter);
  }
}

bool Scanner::parse_escape(std::string& out) {
  if (index_ == size_) return fail_here(msg::kEofString);
  switch (data_[index_++]) {
    case '"':
      out.push_back('"');
      return true;
    case '\\':
      out.push_back('\\');
      return true;
    case '/':
      out.push_back('/');
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      return parse_unicode_escape(out);
    default:
      return fail_here(msg::kInvalidEscape);
  }
}

// Reads exactly four hex digits into a 16-bit code unit, so "00e9" gives 0xE9. With fewer than
// four bytes left, the failure is end of input. A bad digit is reported only after all four bytes
// are consumed.
bool Scanner::decode_hex_escape(std::uint16_t& out) {
  if (size_ - index_ < 4) {
    index_ = size_;
    return fail_here(msg::kEofString);
  }
  int value = 0;
  bool valid = true;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(data_[index_ + i]);
    if (digit < 0) valid = false;
    value = value * 16 + (digit < 0 ? 0 : digit);
  }
  index_ += 4;
  if (!valid) return fail_here(msg::kInvalidEscape);
  out = static_cast<std::uint16_t>(value);
  return true;
}

bool Scanner::parse_unicode_escape(std::string& out) {
  std::uint16_t first;
  if (!decode_hex_escape(first)) return false;
  // A trailing surrogate (DC00 to DFFF) cannot come first. Units outside D800 to DFFF are whole
  // code points and are encoded directly.
  if (first >= 0xDC00 && first <= 0xDFFF) return fail_here(msg::kLoneLeadingSurrogate);
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return true;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  if (index_ == size_) return fail_here(msg::kEofString);
  if (data_[index_++] != '\\') return fail_here(msg::kUnexpectedEndOfHexEscape);
  if (index_ == size_) return fail_here(msg::kEofString);
  if (data_[index_++] != 'u') return fail_here(msg::kUnexpectedEndOfHexEscape);
  std::uint16_t second;
  if (!decode_hex_escape(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail_here(msg::kLoneLeadingSurrogate);
  // Combines the pair: D83D DE00 gives (0x3D << 10) | 0x200 = 0xF600, plus 0x10000, which is
  // 0x1F600.
  const std::uint32_t cp = ((static_cast<std::uint32_t>(first - 0xD800) << 10) |
                            static_cast<std::uint32_t>(second - 0xDC00)) +
                           0x10000;
  append_utf8(out, cp);
  return true;
}

// Called with index_ on the first digit. For negatives the '-' is already consumed, so start backs
// up one byte to include it in the text that finish_float converts. Integers build up in 64
// unsigned bits; a fraction or an exponent hands over to parse_float_tail.
bool Scanner::parse_number(bool positive, Number& out) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::size_t start = positive ? index_ : index_ - 1;
  if (index_ == size_) return fail_here(msg::kEofValue);
  const char first = data_[index_++];
  std::uint64_t significand = 0;
  if (first == '0') {
    // Only one leading zero.
    if (is_digit(peek_or_null())) return fail_at_peek(msg::kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    for (;;) {
      const char c = peek_or_null();
      if (!is_digit(c)) break;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Checked before multiplying: kMax / 10 is 1844674407370955161 and kMax % 10 is 5, so
      // 18446744073709551615 still fits, while 18446744073709551616 becomes a float.
      if (significand >= kMax / 10 && (significand > kMax / 10 || digit > kMax % 10)) {
        // Beyond 64 bits an integer is read as a float.
        return parse_float_tail(positive, start, true, true, out);
      }
      ++index_;
      significand = significand * 10 + digit;
    }
  } else {
    return fail_here(msg::kInvalidNumber);
  }
  const char next = peek_or_null();
  if (next == '.' || next == 'e' || next == 'E') {
    // nonzero tells whether the integer part had a nonzero digit, so that an overflowing exponent
    // can tell zero from infinity.
    return parse_float_tail(positive, start, false, significand != 0, out);
  }
  if (positive) {
    out.kind = Number::Kind::Unsigned;
    out.u = significand;
    return true;
  }
  // Two's-complement negation: a significand of 5 gives -5, and 2^63 gives INT64_MIN. A result
  // that is not negative means "-0" or a magnitude above 2^63: 9223372036854775809 wraps to 2^63 -
  // 1.
  const auto negated = static_cast<std::int64_t>(std::uint64_t{0} - significand);
  if (negated >= 0) {
    // "-0" and integers below the signed 64-bit range are floats.
    out.kind = Number::Kind::Float;
    // For a significand of 0 this is -0.0, so "-0" keeps its sign.
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = Number::Kind::Signed;
    out.i = negated;
  }
  return true;
}

// long_integer means digits are still unread after an integer overflow, so they are skipped first.
// The double itself is always made later from the whole text.
bool Scanner::parse_float_tail(bool positive, std::size_t start, bool long_integer, bool nonzero,
                               Number& out) {
  if (long_integer) {
    while (is_digit(peek_or_null())) ++index_;
  }
  if (peek_or_null() == '.') {
    ++index_;
    bool any_digit = false;
    while (is_digit(peek_or_null())) {
      if (data_[index_] != '0') nonzero = true;
      ++index_;
      any_digit = true;
    }
    // A '.' needs at least one digit after it; at end of input the error is kEofValue instead.
    if (!any_digit) return fail_at_peek(index_ < size_ ? msg::kInvalidNumber : msg::kEofValue);
  }
  const char e = peek_or_null();
  if (e == 'e' || e == 'E') {
    ++index_;
    bool positive_exponent = true;
    const char sign = peek_or_null();
    if (sign == '+' || sign == '-') {
      positive_exponent = sign == '+';
      ++index_;
    }
    if (index_ == size_) return fail_here(msg::kEofValue);
    const char lead = data_[index_++];
    if (!is_digit(lead)) return fail_here(msg::kInvalidNumber);
    std::int32_t exponent = lead - '0';
    constexpr std::int32_t kMaxExp = std::numeric_limits<std::int32_t>::max();
    while (is_digit(peek_or_null())) {
      const std::int32_t digit = data_[index_] - '0';
      ++index_;
      // Checked before multiplying (214748364 and 7 for a 32-bit maximum). Such an exponent lies
      // far outside the range of a double, so only its sign and whether any significand digit was
      // nonzero decide the outcome: a positive exponent on a nonzero value is out of range, and
      // anything else is zero with the number's sign.
      if (exponent >= kMaxExp / 10 && (exponent > kMaxExp / 10 || digit > kMaxExp % 10)) {
        // An exponent beyond 32 bits: infinity is an error, anything else is zero.
        if (nonzero && positive_exponent) return fail_here(msg::kNumberOutOfRange);
        while (is_digit(peek_or_null())) ++index_;
        out.kind = Number::Kind::Float;
        out.f = positive ? 0.0 : -0.0;
        return true;
      }
      exponent = exponent * 10 + digit;
    }
  }
  return finish_float(start, out);
}

// Converts the whole text of the number, sign included, with from_chars, and ptr must reach the
// end. Both overflow and underflow report result_out_of_range, so strtod settles which one it was.
bool Scanner::finish_float(std::size_t start, Number& out) {
  double value = 0.0;
  const char* first = data_ + start;
  const char* last = data_ + index_;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars does not tell overflow from underflow; strtod does.
    const std::string copy(first, last);
    value = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(value)) return fail_here(msg::kNumberOutOfRange);
  } else if (ec != std::errc() || ptr != last) {
    return fail_here(msg::kInvalidNumber);
  }
  if (std::isinf(value)) return fail_here(msg::kNumberOutOfRange);
  out.kind = Number::Kind::Float;
  out.f = value;
  return true;
}

}  // namespace internal

std::string ParseError::display() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace internal {

// A value must make up the whole document: any non-whitespace byte after it is reported at that
// byte.
bool parse_whole_value(Scanner& scanner, Json& out) {
  if (!scanner.parse_value(out)) return false;
  char c;
  if (scanner.peek_after_whitespace(c)) return scanner.fail_at_peek(msg::kTrailingCharacters);
  return true;
}

}  // namespace internal

namespace {

// Each parse uses a fresh scanner at offset 0 with the full nesting limit. On failure, the
// scanner's error index becomes a line and column through position_of_index.
Result<Json, ParseError> parse_json_with(std::string_view text, const MemberReader* member) {
  internal::Scanner scanner(text, 0, kMaxNestingDepth);
  if (member != nullptr) scanner.read_member_with(*member);
  Json value;
  if (!internal::parse_whole_value(scanner, value)) {
    const auto [line, column] = internal::position_of_index(text, scanner.error_index());
    return make_unexpected(ParseError{scanner.error_message(), line, column});
  }
  return value;
}

}  // namespace

Result<Json, ParseError> parse_json(std::string_view text) { return parse_json_with(text, nullptr); }

Result<Json, ParseError> parse_json_reading_member(std::string_view text, const MemberReader& member) {
  return parse_json_with(text, &member);
}

}  // namespace jtf
