// Message texts of typed record reading, and the pretty writer of records.

#include "json_text_files/typed_record.h"
#include "json_text_files/text.h"

namespace jtf {
namespace {

// Characters that a debug-quoted string shows as \u{..}: the categories Cc, Cf,
// Zl, Zp, Zs (but the space), private use and the noncharacters. Unassigned
// code points of other ranges are shown as they are.
bool is_escaped_in_debug(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;  // Cc
  if (cp < 0xA0) return false;
  switch (cp) {
    case 0xA0:
    case 0xAD:
    case 0x061C:
    case 0x06DD:
    case 0x070F:
    case 0x08E2:
    case 0x1680:
    case 0x180E:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
    case 0x110BD:
    case 0x110CD:
    case 0xE0001:
      return true;
    default:
      break;
  }
  const auto in = [cp](char32_t low, char32_t high) { return cp >= low && cp <= high; };
  // (cp & 0xFFFE) == 0xFFFE matches the last two code points of every plane, for example U+FFFE,
  // U+1FFFF and U+10FFFE.
  return in(0x0600, 0x0605) || in(0x0890, 0x0891) || in(0x2000, 0x200F) || in(0x2028, 0x202E) ||
         in(0x2060, 0x2064) || in(0x2066, 0x206F) || in(0xFFF9, 0xFFFB) || in(0x13430, 0x1343F) ||
         in(0x1BCA0, 0x1BCA3) || in(0x1D173, 0x1D17A) || in(0xE0020, 0xE007F) ||
         in(0xE000, 0xF8FF) || in(0xF0000, 0x10FFFF) ||  // private use (planes 15 and 16)
         in(0xFDD0, 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;  // noncharacters
}

// Writes lowercase hex without leading zeros; the do-while makes 0 print as 0. For example, 0x200B
// gives 200b, and eight digits cover any 32-bit value.
void append_hex(std::string& out, std::uint32_t value) {
  constexpr char kDigits[] = "0123456789abcdef";
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n > 0) out.push_back(buffer[--n]);
}

// The text in double quotes the way a debug print of a string shows it.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    const std::size_t length = decode_utf8_at(text, i, cp);
    switch (cp) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\0':
        out.append("\\0");
        break;
      default:
        if (is_escaped_in_debug(cp)) {
          out.append("\\u{");
          append_hex(out, static_cast<std::uint32_t>(cp));
          out.push_back('}');
        } else {
          out.append(text.data() + i, length);
        }
        break;
    }
    i += length;
  }
  out.push_back('"');
  return out;
}

}  // namespace

// Gives the phrase used in invalid type messages. Discarded counts as null and binary as a
// sequence. Strings are debug-quoted, so a string holding a tab shows as string "a\tb".
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_json_float(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Json::value_t::array:
    case Json::value_t::binary:
      return "sequence";
    case Json::value_t::object:
      return "map";
  }
  // Reached only for a type value outside the listed cases.
  return "null";
}

std::string invalid_type_message(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

namespace detail {

// For 1, Foo and 2 this gives invalid length 1, expected struct Foo with 2 elements. A field count
// of 1 says element instead.
std::string invalid_length_message(std::size_t position, std::string_view type_name, std::size_t field_count) {
  return "invalid length " + std::to_string(position) + ", expected struct " + std::string(type_name) + " with " +
         std::to_string(field_count) + (field_count == 1 ? " element" : " elements");
}

std::string fewer_elements_message(std::size_t count) {
  return "invalid length " + std::to_string(count) + ", expected fewer elements in array";
}

std::string missing_field_message(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field_message(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

}  // namespace detail
}  // namespace jtf

namespace jtf {

// Writes a newline, then two spaces for each level currently open.
void PrettyJsonWriter::line_break() {
  out_.push_back('\n');
  out_.append(level_ * 2, ' ');
}

// has_members_ holds one flag per open container, innermost last, telling key and element whether
// a comma is due. Every begin call must be paired with its end call.
void PrettyJsonWriter::begin_object() {
  out_.push_back('{');
  has_members_.push_back(false);
  ++level_;
}

// Must come after begin_object or after a previous member's value. The member's value itself is
// written by the next call.
void PrettyJsonWriter::key(std::string_view name) {
  if (has_members_.back()) out_.push_back(',');
  has_members_.back() = true;
  line_break();
  append_json_string(out_, name);
  out_.append(": ");
}

void PrettyJsonWriter::end_object() {
  // level_ is lowered before the line break so the closing brace lines up with its opening line.
  // An object with one member a: 1 becomes {, a newline, two spaces and "a": 1, a newline, then }.
  --level_;
  // An empty object stays "{}" on the line that opened it.
  if (has_members_.back()) line_break();
  has_members_.pop_back();
  out_.push_back('}');
}

void PrettyJsonWriter::begin_array() {
  out_.push_back('[');
  has_members_.push_back(false);
  ++level_;
}

// Array counterpart of key: a comma unless this is the first element, then a new indented line for
// the next value.
void PrettyJsonWriter::element() {
  if (has_members_.back()) out_.push_back(',');
  has_members_.back() = true;
  line_break();
}

void PrettyJsonWriter::end_array() {
  --level_;
  if (has_members_.back()) line_break();
  has_members_.pop_back();
  out_.push_back(']');
}

void PrettyJsonWriter::null() { out_.append("null"); }

void PrettyJsonWriter::string(std::string_view text) { append_json_string(out_, text); }

void PrettyJsonWriter::boolean(bool value) { out_.append(value ? "true" : "false"); }

void PrettyJsonWriter::integer(std::int64_t value) { out_.append(std::to_string(value)); }

void PrettyJsonWriter::unsigned_integer(std::uint64_t value) { out_.append(std::to_string(value)); }

void PrettyJsonWriter::float_number(double value) { out_.append(format_json_float(value)); }

// Writes nested containers through the same calls, recursively. this->value is needed because the
// parameter named value hides the member function. Scalars are written with write_compact.
void PrettyJsonWriter::value(const Json& value) {
  if (value.is_object()) {
    begin_object();
    for (const auto& [name, member] : value.items()) {
      key(name);
      this->value(member);
    }
    end_object();
  } else if (value.is_array()) {
    begin_array();
    for (const auto& item : value) {
      element();
      this->value(item);
    }
    end_array();
  } else {
    out_.append(write_compact(value));
  }
}

}  // namespace jtf
