#pragma once
// Reading typed records straight from JSON text, one value at a time, without
// building a JSON value first. typed_record.h drives it; a ValueKind of its
// own may use it too (see ValueKind::read_text in typed_record.h).
//
// Position rule. Every error carries the line and column where the reader
// stood when the error arose:
// - a syntax error: at the offending byte, or just after the bytes the reader
//   had to consume to see it (the JSON reader's own rule);
// - a value of the wrong type (or out of range): just after that value when it
//   is a literal, number or string (its last byte); at the byte before it when
//   it is an array or object (nothing of it has been read);
// - an error found only when a whole record has been looked at ("missing
//   field", "invalid length"): after the record's closing bracket or brace;
// - "duplicate field": after the repeated key and any white space behind it.
// Columns count bytes from 1; an error right after a line feed has column 0.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json_text_files/json.h"
#include "json_text_files/read_error.h"
#include "json_text_files/result.h"

namespace jtf {

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}
  // A reader of one value that starts `text`, within a larger text whose
  // nesting leaves it `remaining_depth` levels. Its positions count from the
  // start of `text`. `known_valid_utf8`: the text was checked as a whole, so
  // its strings need no check of their own.
  TextReader(std::string_view text, std::size_t remaining_depth, bool known_valid_utf8)
      : text_(text), remaining_depth_(remaining_depth), known_valid_utf8_(known_valid_utf8) {}

  // The bytes read so far.
  std::size_t consumed() const { return index_; }

  // ---- position and errors
  // Skips JSON white space and returns the next byte, or none at the end.
  std::optional<char> peek_value_start();
  void eat_char() { ++index_; }
  // An error positioned at the last byte read.
  ReadError error(std::string message) const;
  // An error positioned at the next byte.
  ReadError peek_error(std::string message) const;
  // Gives an error without a position the reader's current position.
  ReadError fix_position(ReadError error) const;
  // The type error for the value that starts at the next byte; a literal,
  // number or string is consumed first (its own syntax error wins).
  ReadError invalid_type_here(std::string_view expected);

  // ---- nesting (arrays and objects count against the reader's depth limit)
  std::optional<ReadError> enter_nested();
  void leave_nested() { ++remaining_depth_; }

  // ---- arrays, after the opening bracket was eaten
  // Whether another element follows (then the reader stands before it).
  Result<bool, ReadError> seq_has_next(bool& first);
  // Eats the closing bracket; a further element is "trailing comma" or
  // "trailing characters".
  std::optional<ReadError> end_seq();

  // ---- objects, after the opening brace was eaten
  // Reads the next key into `key`; false at the closing brace.
  Result<bool, ReadError> map_next_key(bool& first, std::string& key);
  // Eats the colon between a key and its value.
  std::optional<ReadError> map_colon();
  std::optional<ReadError> end_map();

  // ---- values (each skips leading white space)
  std::optional<ReadError> read_string(std::string& out);
  std::optional<ReadError> read_bool(bool& out);
  std::optional<ReadError> read_i64(std::int64_t& out);
  std::optional<ReadError> read_u64(std::uint64_t& out);
  std::optional<ReadError> read_f64(double& out);
  // Any JSON value, built whole.
  std::optional<ReadError> read_any(Json& out);
  // Reads a value of any kind as the JSON reader does (same verdicts and
  // messages, nesting limit included) and drops it.
  std::optional<ReadError> skip_value();
  // Eats `null` when it comes next and answers true; false leaves the reader as it was.
  Result<bool, ReadError> read_null();

  // After the top value: only white space may follow ("trailing characters").
  std::optional<ReadError> finish();

 private:
  friend struct TextReaderAccess;

  std::string_view text_;
  std::size_t index_ = 0;
  std::size_t remaining_depth_ = kMaxNestingDepth;
  bool known_valid_utf8_ = false;
};

}  // namespace jtf
