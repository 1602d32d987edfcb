#pragma once
// The one JSON reader and writer of the repository. Values are nlohmann::json,
// whose default object is a std::map: keys come out in byte order at every level.
// The reader is our own because the rules differ from nlohmann's parser: number
// kinds are kept exactly, nesting is limited, a byte-order mark is an error and
// messages read "<problem> at line L column C".

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_text_files/result.h"

namespace jtf {

using Json = nlohmann::json;
// A JSON value whose objects keep their members in insertion order; for files
// whose records are written field by field in declared order.
using OrderedJson = nlohmann::ordered_json;

// Arrays and objects nested this deep are refused; one level less is read.
inline constexpr std::size_t kMaxNestingDepth = 128;

struct ParseError {
  std::string message;     // the problem alone, e.g. "expected value"
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1 (0 when the problem lies before the first character of a line)
  // "<message> at line L column C"
  std::string display() const;
};

// Reads exactly one JSON value; only space, tab, LF and CR may surround it.
// Non-negative integers become number_unsigned, negative ones number_integer,
// everything with a fraction or exponent number_float (never through a double
// for integers). A key repeated within one object keeps its last value.
Result<Json, ParseError> parse_json(std::string_view text);

// Two-space indented output, no trailing line feed.
std::string write_pretty(const Json& value);
// No white space at all.
std::string write_compact(const Json& value);
// The same layouts for values whose objects keep insertion order.
std::string write_pretty_ordered(const OrderedJson& value);
std::string write_compact_ordered(const OrderedJson& value);
// Appends `text` as a JSON string literal (quotes and escapes included).
void append_json_string(std::string& out, std::string_view text);

// Shortest text that reads back to the same double; a whole float keeps ".0"
// ("1.0", "1e20", "1.5e-7"). Used by the writer and by reading-error texts.
std::string format_json_float(double value);

}  // namespace jtf
