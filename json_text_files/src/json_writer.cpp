// The JSON writer: compact and two-space pretty output, string escapes and the
// float layout that every JSON file and result of the system shares.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "json_text_files/json.h"
#include "json_text_files/json_string_scan.h"

namespace jtf {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Text bound for a stream: collected in a buffer of about kStreamPiece bytes
// that is handed on whenever a value inside an array or object is complete,
// so that a large document never stands whole in memory as text.
constexpr std::size_t kStreamPiece = std::size_t{1} << 16;

// A receiver of pieces may refuse more: after a refusal nothing more is
// handed on. Its buffer is taken whole when it is made and never grows: once
// the first piece is out, writing the rest takes no memory, so a text made
// while it is written cannot fail half way for want of it.
class PieceOut {
 public:
  explicit PieceOut(const std::function<bool(std::string_view)>& put)
      : put_(put), buffer_(new char[kBufferSize]), end_(buffer_.get()) {}
  PieceOut(const PieceOut&) = delete;
  PieceOut& operator=(const PieceOut&) = delete;
  ~PieceOut() { flush(); }

  void push_back(char c) {
    if (end_ == buffer_.get() + kBufferSize) flush();
    *end_++ = c;
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  // A long run (a large string's text) goes out in pieces straight from where
  // it is instead of through the buffer.
  void append(const char* text, std::size_t size) {
    if (size < kStreamPiece) {
      if (size > room()) flush();
      std::memcpy(end_, text, size);
      end_ += size;
      return;
    }
    flush();
    for (std::size_t at = 0; open_ && at < size; at += kStreamPiece) {
      open_ = put_(std::string_view(text + at, std::min(kStreamPiece, size - at)));
    }
  }
  void append(const char* begin, const char* end) { append(begin, static_cast<std::size_t>(end - begin)); }
  void append(std::size_t count, char c) {
    while (count > 0) {
      const std::size_t run = std::min(count, kStreamPiece);
      if (run > room()) flush();
      std::memset(end_, c, run);
      end_ += run;
      count -= run;
    }
  }
  void flush_if_full() {
    if (used() >= kStreamPiece) flush();
  }
  void flush() {
    if (open_ && used() != 0) open_ = put_(std::string_view(buffer_.get(), used()));
    end_ = buffer_.get();
  }

 private:
  static constexpr std::size_t kBufferSize = 2 * kStreamPiece;

  std::size_t used() const { return static_cast<std::size_t>(end_ - buffer_.get()); }
  std::size_t room() const { return kBufferSize - used(); }

  const std::function<bool(std::string_view)>& put_;
  std::unique_ptr<char[]> buffer_;
  char* end_;
  bool open_ = true;
};

// Counts the bytes that the writer would produce: a large text is measured
// first and then written into storage of exactly its size, instead of being
// copied over and over as a growing string outgrows its storage.
class CountOut {
 public:
  void push_back(char) { ++size_; }
  void append(const char* text) { size_ += std::strlen(text); }
  void append(const char*, std::size_t size) { size_ += size; }
  void append(const char* begin, const char* end) { size_ += static_cast<std::size_t>(end - begin); }
  void append(std::size_t count, char) { size_ += count; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

void flush_if_full(std::string&) {}
void flush_if_full(CountOut&) {}
void flush_if_full(PieceOut& out) { out.flush_if_full(); }

// What the writer writes into: the text itself (std::string), its length
// (CountOut) or pieces handed on as they fill (PieceOut). One interface,
// checked where the writer is compiled, so that its loops stay inlined.
template <class Out>
concept TextSink = requires(Out& out, const char* text, std::size_t size, char c) {
  out.push_back(c);
  out.append(text);
  out.append(text, size);
  out.append(text, text + size);
  out.append(size, c);
  flush_if_full(out);
};

// The escaped bytes of `text`, without the quotes: the plain runs between
// the bytes to escape are copied whole, so a string with nothing to escape is
// one copy.
template <TextSink Out>
void append_escaped_text(Out& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = detail::next_string_stop(text, 0); i < text.size(); i = detail::next_string_stop(text, start)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
        out.append(escape, sizeof escape);
        break;
      }
    }
    // A long string with many escapes still goes out in pieces.
    flush_if_full(out);
  }
  out.append(text.data() + start, text.size() - start);
}

template <TextSink Out>
void append_escaped_string(Out& out, std::string_view text) {
  out.push_back('"');
  append_escaped_text(out, text);
  out.push_back('"');
}

template <TextSink Out>
void append_json_float(Out& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (value == 0.0) {
    out.append(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  // Shortest round-trip digits in scientific form, e.g. "-1.2345e+20".
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::size_t pos = 0;
  if (sci[pos] == '-') {
    out.push_back('-');
    ++pos;
  }
  char digits[32];
  int n = 0;
  while (pos < sci.size() && sci[pos] != 'e') {
    if (sci[pos] != '.') digits[n++] = sci[pos];
    ++pos;
  }
  int sci_exponent = 0;
  std::from_chars(sci.data() + pos + 1 + (sci[pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), sci_exponent);
  // The value is 0.d1d2...dn x 10^kk.
  const int kk = sci_exponent + 1;
  const int k = kk - n;
  if (k >= 0 && kk <= 16) {
    out.append(digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(kk - n), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits + kk, static_cast<std::size_t>(n - kk));
  } else if (kk > -5 && kk <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, static_cast<std::size_t>(n));
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.push_back('e');
    char exponent[16];
    const auto written = std::to_chars(exponent, exponent + sizeof exponent, kk - 1);
    out.append(exponent, written.ptr);
  }
}

template <TextSink Out, class Int>
void append_integer(Out& out, Int value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

template <TextSink Out, class J>
void append_scalar(Out& out, const J& value) {
  switch (value.type()) {
    case J::value_t::null:
    case J::value_t::discarded:
      out.append("null");
      break;
    case J::value_t::boolean:
      out.append(value.template get<bool>() ? "true" : "false");
      break;
    case J::value_t::number_unsigned:
      append_integer(out, value.template get<std::uint64_t>());
      break;
    case J::value_t::number_integer:
      append_integer(out, value.template get<std::int64_t>());
      break;
    case J::value_t::number_float:
      append_json_float(out, value.template get<double>());
      break;
    case J::value_t::string:
      append_escaped_string(out, value.template get_ref<const std::string&>());
      break;
    case J::value_t::binary: {
      // Never produced by the reader; written as the array of its bytes.
      out.push_back('[');
      bool first = true;
      for (const auto byte : value.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        append_integer(out, static_cast<unsigned>(byte));
      }
      out.push_back(']');
      break;
    }
    case J::value_t::array:
    case J::value_t::object:
      break;
  }
}

template <TextSink Out, class J>
void write_compact_into(Out& out, const J& value) {
  if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value.template get_ref<const typename J::array_t&>()) {
      if (!first) out.push_back(',');
      first = false;
      write_compact_into(out, element);
      flush_if_full(out);
    }
    out.push_back(']');
  } else if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, element] : value.template get_ref<const typename J::object_t&>()) {
      if (!first) out.push_back(',');
      first = false;
      append_escaped_string(out, key);
      out.push_back(':');
      write_compact_into(out, element);
      flush_if_full(out);
    }
    out.push_back('}');
  } else {
    append_scalar(out, value);
  }
}

template <TextSink Out>
void append_newline_and_indent(Out& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

template <TextSink Out, class J>
void write_pretty_into(Out& out, const J& value, std::size_t depth) {
  if (value.is_array()) {
    const auto& items = value.template get_ref<const typename J::array_t&>();
    if (items.empty()) {
      out.append("[]");
      return;
    }
    out.push_back('[');
    bool first = true;
    for (const auto& element : items) {
      if (!first) out.push_back(',');
      first = false;
      append_newline_and_indent(out, depth + 1);
      write_pretty_into(out, element, depth + 1);
      flush_if_full(out);
    }
    append_newline_and_indent(out, depth);
    out.push_back(']');
  } else if (value.is_object()) {
    const auto& members = value.template get_ref<const typename J::object_t&>();
    if (members.empty()) {
      out.append("{}");
      return;
    }
    out.push_back('{');
    bool first = true;
    for (const auto& [key, element] : members) {
      if (!first) out.push_back(',');
      first = false;
      append_newline_and_indent(out, depth + 1);
      append_escaped_string(out, key);
      out.append(": ");
      write_pretty_into(out, element, depth + 1);
      flush_if_full(out);
    }
    append_newline_and_indent(out, depth);
    out.push_back('}');
  } else {
    append_scalar(out, value);
  }
}

}  // namespace

namespace {

// The text `write` makes, measured first and then written into storage of
// exactly its size: `write` is called with a CountOut, then with the string.
// Its plain twin writes once, into a string that grows as it goes
// (bench/twins/count_then_write.patch).
template <class Write>
std::string write_measured(const Write& write) {
  CountOut size;
  write(size);
  std::string out;
  out.reserve(size.size());
  write(out);
  return out;
}

}  // namespace

std::string write_pretty(const Json& value) {
  return write_measured([&value](auto& out) { write_pretty_into(out, value, 0); });
}

std::string write_compact(const Json& value) {
  return write_measured([&value](auto& out) { write_compact_into(out, value); });
}

namespace {

// A stream takes every piece; a failed write shows in its state.
std::function<bool(std::string_view)> into_stream(std::ostream& stream) {
  return [&stream](std::string_view piece) {
    stream.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return true;
  };
}

}  // namespace

void write_pretty_to(std::ostream& stream, const Json& value) { write_pretty_pieces(value, into_stream(stream)); }

void write_pretty_pieces(const Json& value, const std::function<bool(std::string_view)>& put) {
  PieceOut out(put);
  write_pretty_into(out, value, 0);
}

void write_compact_to(std::ostream& stream, const Json& value) {
  const auto put = into_stream(stream);
  PieceOut out(put);
  write_compact_into(out, value);
}

std::string format_json_float(double value) {
  std::string out;
  append_json_float(out, value);
  return out;
}

void append_json_string(std::string& out, std::string_view text) { append_escaped_string(out, text); }

}  // namespace jtf
