// The streaming text reader behind read_record_from_text.

#include "json_text_files/text_reader.h"

#include <limits>

#include "json_text_files/typed_record.h"
#include "reader_core.h"

namespace jtf {

namespace msg = internal::msg;

// Runs the shared scanner from the reader's position and takes its position back.
struct TextReaderAccess {
  // Each scanner starts from the reader's current index and depth. The caller must pass it to
  // settle afterwards, or the reader's position does not move past what the scanner read.
  static internal::Scanner scanner(const TextReader& reader) {
    internal::Scanner scanner(reader.text_, reader.index_, reader.remaining_depth_);
    if (reader.known_valid_utf8_) scanner.assume_valid_utf8();
    return scanner;
  }
  // Copies the scanner's index and depth back into the reader on success and on failure. On
  // failure, it also turns the scanner's error index into a line and column.
  static std::optional<ReadError> settle(TextReader& reader, const internal::Scanner& scanner, bool ok) {
    reader.index_ = scanner.index();
    reader.remaining_depth_ = scanner.remaining_depth();
    if (ok) return std::nullopt;
    const auto [line, column] = internal::position_of_index(reader.text_, scanner.error_index());
    return ReadError{scanner.error_message(), std::make_pair(line, column)};
  }
  static std::size_t index(const TextReader& reader) { return reader.index_; }
  static std::string_view text(const TextReader& reader) { return reader.text_; }
};

namespace {

// The line and column are those of the byte before index, as position_of_index counts them.
ReadError positioned(std::string_view text, std::size_t index, std::string message) {
  const auto [line, column] = internal::position_of_index(text, index);
  return ReadError{std::move(message), std::make_pair(line, column)};
}

// Gives the number as it appears in messages, for example integer `-3` or floating point `1.5`.
std::string describe_number(const internal::Number& number) {
  switch (number.kind) {
    case internal::Number::Kind::Unsigned:
      return "integer `" + std::to_string(number.u) + "`";
    case internal::Number::Kind::Signed:
      return "integer `" + std::to_string(number.i) + "`";
    case internal::Number::Kind::Float:
      break;
  }
  return "floating point `" + format_json_float(number.f) + "`";
}

std::string invalid_type_text(std::string_view description, std::string_view expected) {
  return "invalid type: " + std::string(description) + ", expected " + std::string(expected);
}

}  // namespace

std::string ReadError::display() const {
  if (!position) return message;
  return message + " at line " + std::to_string(position->first) + " column " + std::to_string(position->second);
}

// Leaves index_ on the next non-white-space byte without consuming it. At the end of the text it
// returns nothing.
std::optional<char> TextReader::peek_value_start() {
  index_ = skip_json_whitespace(text_.data(), text_.size(), index_);
  if (index_ == text_.size()) return std::nullopt;
  return text_[index_];
}

ReadError TextReader::error(std::string message) const { return positioned(text_, index_, std::move(message)); }

// Reports at the peeked byte, index_ + 1, clamped to the text size.
ReadError TextReader::peek_error(std::string message) const {
  return positioned(text_, index_ + 1 < text_.size() ? index_ + 1 : text_.size(), std::move(message));
}

// Fills in the current here position only when the error carries none.
ReadError TextReader::fix_position(ReadError error) const {
  if (!error.position) error.position = positioned(text_, index_, {}).position;
  return error;
}

// Consumes a whole scalar (literal, number or string) so the error is reported right after it;
// arrays and objects are not consumed. If the scalar itself is malformed, that scanner error is
// returned instead. For example, 12 where a string is expected gives invalid type: integer `12`,
// expected a string.
ReadError TextReader::invalid_type_here(std::string_view expected) {
  const char c = index_ < text_.size() ? text_[index_] : '\0';
  std::string description;
  switch (c) {
    case 'n':
    case 't':
    case 'f': {
      eat_char();
      auto scanner = TextReaderAccess::scanner(*this);
      const std::string_view rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
      if (auto err = TextReaderAccess::settle(*this, scanner, scanner.parse_ident(rest))) return *err;
      description = c == 'n' ? "null" : c == 't' ? "boolean `true`" : "boolean `false`";
      break;
    }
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
      const bool positive = c != '-';
      if (!positive) eat_char();
      auto scanner = TextReaderAccess::scanner(*this);
      internal::Number number;
      const bool ok = scanner.parse_number(positive, number);
      if (auto err = TextReaderAccess::settle(*this, scanner, ok)) return *err;
      description = describe_number(number);
      break;
    }
    case '"': {
      eat_char();
      auto scanner = TextReaderAccess::scanner(*this);
      std::string text;
      const bool ok = scanner.parse_string(text);
      if (auto err = TextReaderAccess::settle(*this, scanner, ok)) return *err;
      description = describe_json_value(Json(std::move(text)));
      break;
    }
    case '[':
      description = "sequence";
      break;
    case '{':
      description = "map";
      break;
    // Any other byte cannot start a value.
    default:
      return peek_error(msg::kExpectedValue);
  }
  return error(invalid_type_text(description, expected));
}

// Counts one more level of nesting. When the remaining depth reaches zero, the recursion limit is
// reported at the peeked byte.
std::optional<ReadError> TextReader::enter_nested() {
  if (--remaining_depth_ == 0) return peek_error(msg::kRecursionLimit);
  return std::nullopt;
}

// Called before each element. first must start true and is cleared by the first call, which needs
// no comma. Later calls need a comma and then a value. At ] it returns false without consuming it;
// end_seq does that. On [1,] the call after 1 eats the comma, sees ] and fails with trailing
// comma.
Result<bool, ReadError> TextReader::seq_has_next(bool& first) {
  auto c = peek_value_start();
  if (!c) return make_unexpected(peek_error(msg::kEofList));
  if (*c == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (*c != ',') return make_unexpected(peek_error(msg::kExpectedListCommaOrEnd));
  eat_char();
  c = peek_value_start();
  if (!c) return make_unexpected(peek_error(msg::kEofValue));
  if (*c == ']') return make_unexpected(peek_error(msg::kTrailingComma));
  return true;
}

// Ends a sequence after the caller stops reading elements. A ] is consumed; a comma followed by ]
// is a trailing comma; anything else, such as further elements, is trailing characters.
std::optional<ReadError> TextReader::end_seq() {
  const auto c = peek_value_start();
  if (!c) return peek_error(msg::kEofList);
  if (*c == ']') {
    eat_char();
    return std::nullopt;
  }
  if (*c == ',') {
    eat_char();
    const auto next = peek_value_start();
    return peek_error(next == ']' ? msg::kTrailingComma : msg::kTrailingCharacters);
  }
  return peek_error(msg::kTrailingCharacters);
}

// Follows the same order as seq_has_next, for objects. key is cleared and filled with the decoded
// key; the caller then calls map_colon and reads the value. A key that is not a string fails with
// key must be a string.
Result<bool, ReadError> TextReader::map_next_key(bool& first, std::string& key) {
  auto c = peek_value_start();
  if (!c) return make_unexpected(peek_error(msg::kEofObject));
  if (*c == '}') return false;
  if (!first) {
    if (*c != ',') return make_unexpected(peek_error(msg::kExpectedObjectCommaOrEnd));
    eat_char();
    c = peek_value_start();
  }
  first = false;
  if (!c) return make_unexpected(peek_error(msg::kEofValue));
  if (*c == '}') return make_unexpected(peek_error(msg::kTrailingComma));
  if (*c != '"') return make_unexpected(peek_error(msg::kKeyMustBeString));
  eat_char();
  key.clear();
  auto scanner = TextReaderAccess::scanner(*this);
  const bool ok = scanner.parse_string(key);
  if (auto err = TextReaderAccess::settle(*this, scanner, ok)) return make_unexpected(std::move(*err));
  return true;
}

std::optional<ReadError> TextReader::map_colon() {
  const auto c = peek_value_start();
  if (!c) return peek_error(msg::kEofObject);
  if (*c != ':') return peek_error(msg::kExpectedColon);
  eat_char();
  return std::nullopt;
}

// Unlike end_seq, any comma here is reported as trailing comma, whatever follows it.
std::optional<ReadError> TextReader::end_map() {
  const auto c = peek_value_start();
  if (!c) return peek_error(msg::kEofObject);
  if (*c == '}') {
    eat_char();
    return std::nullopt;
  }
  return peek_error(*c == ',' ? msg::kTrailingComma : msg::kTrailingCharacters);
}

// out is cleared only once a quote is found. A value that is not a string is read past and
// reported as invalid type.
std::optional<ReadError> TextReader::read_string(std::string& out) {
  const auto c = peek_value_start();
  if (!c) return peek_error(msg::kEofValue);
  if (*c != '"') return invalid_type_here("a string");
  eat_char();
  out.clear();
  auto scanner = TextReaderAccess::scanner(*this);
  const bool ok = scanner.parse_string(out);
  return TextReaderAccess::settle(*this, scanner, ok);
}

std::optional<ReadError> TextReader::read_bool(bool& out) {
  const auto c = peek_value_start();
  if (!c) return peek_error(msg::kEofValue);
  // On success index_ still sits on t or f, so *c is the byte eaten next and the scanner must
  // match the rest, rue or alse.
  if (*c != 't' && *c != 'f') return invalid_type_here("a boolean");
  eat_char();
  auto scanner = TextReaderAccess::scanner(*this);
  const bool ok = scanner.parse_ident(*c == 't' ? "rue" : "alse");
  if (auto err = TextReaderAccess::settle(*this, scanner, ok)) return err;
  // out is set only after the literal has been fully matched.
  out = *c == 't';
  return std::nullopt;
}

namespace {

enum class NumberWord { I64, U64, F64 };

// Type words used in messages; U64 is shown as usize.
const char* word_of(NumberWord word) {
  switch (word) {
    case NumberWord::I64:
      return "i64";
    case NumberWord::U64:
      return "usize";
    case NumberWord::F64:
      break;
  }
  return "f64";
}

// Reads a number for a field of the given type; a value the type cannot hold
// is reported right after the number.
template <class T>
std::optional<ReadError> read_typed_number(TextReader& reader, NumberWord word, T& out) {
  const auto c = reader.peek_value_start();
  if (!c) return reader.peek_error(msg::kEofValue);
  const bool is_number = *c == '-' || (*c >= '0' && *c <= '9');
  if (!is_number) return reader.invalid_type_here(word_of(word));
  const bool positive = *c != '-';
  if (!positive) reader.eat_char();
  auto scanner = TextReaderAccess::scanner(reader);
  internal::Number number;
  const bool ok = scanner.parse_number(positive, number);
  if (auto err = TextReaderAccess::settle(reader, scanner, ok)) return err;
  using Kind = internal::Number::Kind;
  // The number is fully read before the range checks, so a mismatch is reported here, right after
  // it. For i64, 9223372036854775808 exceeds INT64_MAX and gives invalid value: integer
  // `9223372036854775808`, expected i64.
  switch (word) {
    case NumberWord::I64:
      if (number.kind == Kind::Unsigned) {
        if (number.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return reader.error("invalid value: " + describe_number(number) + ", expected i64");
        }
        out = static_cast<T>(number.u);
        return std::nullopt;
      }
      if (number.kind == Kind::Signed) {
        out = static_cast<T>(number.i);
        return std::nullopt;
      }
      break;
    case NumberWord::U64:
      if (number.kind == Kind::Unsigned) {
        out = static_cast<T>(number.u);
        return std::nullopt;
      }
      // A Signed number in a U64 field is reported as an invalid value, not an invalid type.
      if (number.kind == Kind::Signed) {
        return reader.error("invalid value: " + describe_number(number) + ", expected usize");
      }
      break;
    case NumberWord::F64:
      // Every kind is accepted here. Converting a 64-bit integer to double can round it.
      out = number.kind == Kind::Unsigned ? static_cast<T>(number.u)
            : number.kind == Kind::Signed ? static_cast<T>(number.i)
                                          : static_cast<T>(number.f);
      return std::nullopt;
  }
  // Only floats reach this point for i64 and u64, for example invalid type: floating point `1.5`,
  // expected i64.
  return reader.error(invalid_type_text(describe_number(number), word_of(word)));
}

}  // namespace

std::optional<ReadError> TextReader::read_i64(std::int64_t& out) { return read_typed_number(*this, NumberWord::I64, out); }

std::optional<ReadError> TextReader::read_u64(std::uint64_t& out) { return read_typed_number(*this, NumberWord::U64, out); }

std::optional<ReadError> TextReader::read_f64(double& out) { return read_typed_number(*this, NumberWord::F64, out); }

// The scanner builds the whole value and applies the same remaining depth as the reader.
std::optional<ReadError> TextReader::read_any(Json& out) {
  auto scanner = TextReaderAccess::scanner(*this);
  const bool ok = scanner.parse_value(out);
  return TextReaderAccess::settle(*this, scanner, ok);
}

std::optional<ReadError> TextReader::skip_value() {
  // The value is built and dropped: only the reader itself gives the reader's
  // verdict on every input ("trailing comma", numbers out of range, nesting).
  Json dropped;
  return read_any(dropped);
}

Result<bool, ReadError> TextReader::read_null() {
  const auto c = peek_value_start();
  // Returns false without consuming anything when the next value does not start with n, including
  // at the end of the text.
  if (c != 'n') return false;
  eat_char();
  auto scanner = TextReaderAccess::scanner(*this);
  const bool ok = scanner.parse_ident("ull");
  if (auto err = TextReaderAccess::settle(*this, scanner, ok)) return make_unexpected(std::move(*err));
  return true;
}

std::optional<ReadError> TextReader::finish() {
  // Any non-white-space byte left over is an error reported at that byte.
  if (peek_value_start()) return peek_error(msg::kTrailingCharacters);
  return std::nullopt;
}

}  // namespace jtf
