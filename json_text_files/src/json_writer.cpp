// The JSON writer: compact and two-space pretty output, string escapes and the
// float layout that every JSON file and result of the system shares.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/parallel_tasks.h"
#include "json_text_files/thread_policy.h"
#include "json_text_files/json_string_scan.h"

namespace jtf {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Text bound for a stream: collected in a buffer of about kStreamPiece bytes
// that is handed on whenever a value inside an array or object is complete,
// so that a large document never stands whole in memory as text.
constexpr std::size_t kStreamPiece = std::size_t{1} << 16;

// A receiver of pieces may refuse more: after a refusal nothing more is
// handed on.
class PieceOut {
 public:
  explicit PieceOut(const std::function<bool(std::string_view)>& put) : put_(put) { text_.reserve(2 * kStreamPiece); }
  PieceOut(const PieceOut&) = delete;
  PieceOut& operator=(const PieceOut&) = delete;
  ~PieceOut() { flush(); }

  void push_back(char c) { text_.push_back(c); }
  void append(const char* text) { text_.append(text); }
  // A long run (a large string's text) goes out in pieces straight from where
  // it is instead of growing the buffer, so that the buffer never outgrows
  // its first storage.
  void append(const char* text, std::size_t size) {
    if (size < kStreamPiece) {
      text_.append(text, size);
      return;
    }
    flush();
    for (std::size_t at = 0; open_ && at < size; at += kStreamPiece) {
      open_ = put_(std::string_view(text + at, std::min(kStreamPiece, size - at)));
    }
  }
  void append(const char* begin, const char* end) { append(begin, static_cast<std::size_t>(end - begin)); }
  void append(std::size_t count, char c) { text_.append(count, c); }
  void flush_if_full() {
    if (text_.size() >= kStreamPiece) flush();
  }
  void flush() {
    if (open_ && !text_.empty()) open_ = put_(text_);
    text_.clear();
  }
  bool refused() const { return !open_; }

 private:
  const std::function<bool(std::string_view)>& put_;
  std::string text_;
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

// The escaped bytes of `text`, without the quotes: each byte is escaped on
// its own, so a text may be escaped in slices.
template <class Out>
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

template <class Out>
void append_escaped_string(Out& out, std::string_view text) {
  out.push_back('"');
  append_escaped_text(out, text);
  out.push_back('"');
}

template <class Out>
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

template <class Out, class Int>
void append_integer(Out& out, Int value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

template <class Out, class J>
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

template <class Out, class J>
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

template <class Out>
void append_newline_and_indent(Out& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

template <class Out, class J>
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

std::string write_pretty(const Json& value) {
  CountOut size;
  write_pretty_into(size, value, 0);
  std::string out;
  out.reserve(size.size());
  write_pretty_into(out, value, 0);
  return out;
}

std::string write_compact(const Json& value) {
  CountOut size;
  write_compact_into(size, value);
  std::string out;
  out.reserve(size.size());
  write_compact_into(out, value);
  return out;
}

namespace {

// ---- Large documents on several threads --------------------------------------
//
// A container's text is its brackets and, between its children, separators
// that do not depend on what the children hold: a child's text can be made
// on its own, at its depth, and put in its place afterwards. A large document
// is therefore cut into framing texts and parts (a whole value, or a run of
// consecutive children of one container). Helper threads make the parts'
// texts a few parts ahead of the one being handed on; the calling thread
// hands everything on in order and makes a part itself when no helper has
// taken it yet. The output is byte for byte that of the one-thread writers.

enum class Layout { kPretty, kCompact };

// Containers this deep are never cut: a part holds them whole.
constexpr std::size_t kDeepestCut = 3;
// A container with this many children is cut into runs of children; one with
// fewer is looked into, child by child.
constexpr std::size_t kManyChildren = 64;
constexpr std::size_t kRunsPerContainer = 256;
// Below this many children in runs, a document is written on one thread.
constexpr std::size_t kChildrenWorthThreads = 4096;
constexpr std::size_t kMostParts = 4096;

struct Part {
  const Json* value = nullptr;  // the whole value, or the container or string of the run
  std::size_t depth = 0;        // of `value`
  std::size_t first = 0;        // the run: children (or a string's bytes) [first, first + count)
  std::size_t count = 0;        // 0 for a whole value
};

struct Piece {
  std::string text;  // framing; handed on before the part
  std::optional<std::size_t> part;
};

struct Plan {
  Layout layout;
  std::vector<Piece> pieces;
  std::vector<Part> parts;
  std::size_t children_in_runs = 0;
  std::size_t bytes_in_long_strings = 0;

  void add_text(std::string_view text) {
    if (pieces.empty() || pieces.back().part) pieces.push_back(Piece{});
    pieces.back().text += text;
  }
  void add_part(const Part& part) {
    if (pieces.empty() || pieces.back().part) pieces.push_back(Piece{});
    pieces.back().part = parts.size();
    parts.push_back(part);
  }
};

bool is_container(const Json& value) { return value.is_array() || value.is_object(); }

template <class Out>
void write_in_layout(Out& out, Layout layout, const Json& value, std::size_t depth) {
  if (layout == Layout::kPretty) {
    write_pretty_into(out, value, depth);
  } else {
    write_compact_into(out, value);
  }
}

// The separator written before child `index` of a container at `depth`, and
// its key for an object's member.
template <class Out>
void write_child_lead(Out& out, Layout layout, std::size_t index, std::size_t depth, const std::string* key) {
  if (index > 0) out.push_back(',');
  if (layout == Layout::kPretty) append_newline_and_indent(out, depth + 1);
  if (key != nullptr) {
    append_escaped_string(out, *key);
    if (layout == Layout::kPretty) {
      out.append(": ");
    } else {
      out.push_back(':');
    }
  }
}

template <class Out>
void write_closing(Out& out, Layout layout, const Json& container, std::size_t depth) {
  if (layout == Layout::kPretty) append_newline_and_indent(out, depth);
  out.push_back(container.is_array() ? ']' : '}');
}

// Calls visit(index, key or null, child) for the children of a container.
template <class Visit>
void for_each_child(const Json& container, std::size_t first, std::size_t count, Visit&& visit) {
  if (container.is_array()) {
    const auto& items = container.get_ref<const Json::array_t&>();
    for (std::size_t i = first; i < first + count; ++i) visit(i, nullptr, items[i]);
  } else {
    const auto& members = container.get_ref<const Json::object_t&>();
    auto it = std::next(members.begin(), static_cast<std::ptrdiff_t>(first));
    for (std::size_t i = first; i < first + count; ++i, ++it) visit(i, &it->first, it->second);
  }
}

template <class Out>
void write_part(Out& out, Layout layout, const Part& part) {
  if (part.count == 0) {
    write_in_layout(out, layout, *part.value, part.depth);
    return;
  }
  if (part.value->is_string()) {
    append_escaped_text(out, std::string_view(part.value->get_ref<const std::string&>()).substr(part.first, part.count));
    return;
  }
  for_each_child(*part.value, part.first, part.count,
                 [&](std::size_t index, const std::string* key, const Json& child) {
                   write_child_lead(out, layout, index, part.depth, key);
                   write_in_layout(out, layout, child, part.depth + 1);
                   flush_if_full(out);
                 });
}

// A long string is a part of its own, so that the plan's framing stays
// small; a very long one is cut into runs of bytes, escaped side by side.
constexpr std::size_t kLongestFramedString = 4096;
constexpr std::size_t kStringRun = std::size_t{1} << 18;
// Below this many bytes in long strings (and too few children in runs), a
// document is written on one thread.
constexpr std::size_t kStringBytesWorthThreads = std::size_t{1} << 20;

bool is_long_string(const Json& value) {
  return value.is_string() && value.get_ref<const std::string&>().size() > kLongestFramedString;
}

void plan_value(Plan& plan, const Json& value, std::size_t depth) {
  const std::size_t children = is_container(value) ? value.size() : 0;
  if (is_long_string(value)) {
    const std::size_t size = value.get_ref<const std::string&>().size();
    plan.bytes_in_long_strings += size;
    if (size <= kStringRun) {
      plan.add_part(Part{&value, depth});
      return;
    }
    plan.add_text("\"");
    for (std::size_t first = 0; first < size; first += kStringRun) {
      plan.add_part(Part{&value, depth, first, std::min(kStringRun, size - first)});
    }
    plan.add_text("\"");
    return;
  }
  if (children == 0) {
    std::string text;
    write_in_layout(text, plan.layout, value, depth);
    plan.add_text(text);
    return;
  }
  if (depth >= kDeepestCut || plan.parts.size() >= kMostParts) {
    plan.add_part(Part{&value, depth});
    return;
  }
  plan.add_text(value.is_array() ? "[" : "{");
  if (children >= kManyChildren) {
    const std::size_t runs = std::min(kRunsPerContainer, children / 16);
    for (std::size_t run = 0; run < runs; ++run) {
      const std::size_t first = children * run / runs;
      const std::size_t last = children * (run + 1) / runs;
      plan.add_part(Part{&value, depth, first, last - first});
    }
    plan.children_in_runs += children;
  } else {
    for_each_child(value, 0, children, [&](std::size_t index, const std::string* key, const Json& child) {
      std::string lead;
      write_child_lead(lead, plan.layout, index, depth, key);
      plan.add_text(lead);
      plan_value(plan, child, depth + 1);
    });
  }
  std::string closing;
  write_closing(closing, plan.layout, value, depth);
  plan.add_text(closing);
}

// What plan_value would put in parts: the children in runs and the bytes in
// long strings, counted without making any text, and no further than needed
// to tell: most documents are small, and their writing must not pay for a plan.
struct Bulk {
  std::size_t children_in_runs = 0;
  std::size_t bytes_in_long_strings = 0;
  bool worth_threads() const {
    return jtf::worth_threads(children_in_runs, kChildrenWorthThreads) ||
           jtf::worth_threads(bytes_in_long_strings, kStringBytesWorthThreads);
  }
};

void measure_bulk(const Json& value, std::size_t depth, Bulk& bulk) {
  if (depth >= kDeepestCut) return;
  const auto look_into = [&](const Json& child) {
    if (bulk.worth_threads()) return;
    if (is_container(child)) {
      measure_bulk(child, depth + 1, bulk);
    } else if (is_long_string(child)) {
      bulk.bytes_in_long_strings += child.get_ref<const std::string&>().size();
    }
  };
  if (value.is_array()) {
    const auto& items = value.get_ref<const Json::array_t&>();
    if (items.size() >= kManyChildren) {
      bulk.children_in_runs += items.size();
      return;
    }
    for (const Json& item : items) look_into(item);
  } else if (value.is_object()) {
    const auto& members = value.get_ref<const Json::object_t&>();
    if (members.size() >= kManyChildren) {
      bulk.children_in_runs += members.size();
      return;
    }
    for (const auto& [key, member] : members) look_into(member);
  }
}

// The plan of a document worth writing on several threads, if it is one.
std::optional<Plan> plan_for_threads(const Json& value, Layout layout) {
  if (!is_container(value)) return std::nullopt;
  Bulk bulk;
  measure_bulk(value, 0, bulk);
  if (!bulk.worth_threads()) return std::nullopt;
  Plan plan{layout, {}, {}, 0, 0};
  plan_value(plan, value, 0);
  if (!Bulk{plan.children_in_runs, plan.bytes_in_long_strings}.worth_threads()) return std::nullopt;
  return plan;
}

// Text made ahead by a helper thread is kept in chunks of kStreamPiece bytes
// from a pool that outlives one write. A new chunk's pages cost the system a
// fault and zeroing each, which on a large document cost more than making
// the text: a write therefore reuses the chunks of the parts already handed
// on, and the next large write those of the last one. The pool never holds
// more than was once made ahead at the same time (a window of parts).
class ChunkPool {
 public:
  char* take() {
    {
      const std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        char* chunk = free_.back();
        free_.pop_back();
        return chunk;
      }
    }
    void* chunk = std::malloc(kStreamPiece);
    if (chunk == nullptr) throw std::bad_alloc();
    return static_cast<char*>(chunk);
  }
  void give(std::vector<char*>& chunks) noexcept {
    const std::lock_guard lock(mutex_);
    try {
      free_.insert(free_.end(), chunks.begin(), chunks.end());
    } catch (const std::bad_alloc&) {
      for (char* chunk : chunks) std::free(chunk);
    }
    chunks.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<char*> free_;
};

ChunkPool& chunk_pool() {
  // Never destroyed: a write may still run on another thread at exit.
  static ChunkPool* const pool = new ChunkPool;
  return *pool;
}

// A part's text, in pool chunks that are full but for the last.
class ChunkText {
 public:
  ChunkText() = default;
  ChunkText(ChunkText&& other) noexcept
      : chunks_(std::move(other.chunks_)), at_(std::exchange(other.at_, nullptr)),
        end_(std::exchange(other.end_, nullptr)) {
    other.chunks_.clear();
  }
  ChunkText& operator=(ChunkText&& other) noexcept {
    if (this != &other) {
      chunk_pool().give(chunks_);
      chunks_ = std::move(other.chunks_);
      other.chunks_.clear();
      at_ = std::exchange(other.at_, nullptr);
      end_ = std::exchange(other.end_, nullptr);
    }
    return *this;
  }
  ChunkText(const ChunkText&) = delete;
  ChunkText& operator=(const ChunkText&) = delete;
  ~ChunkText() { chunk_pool().give(chunks_); }

  void push_back(char c) {
    if (at_ == end_) next_chunk();
    *at_++ = c;
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  void append(const char* begin, const char* end) { append(begin, static_cast<std::size_t>(end - begin)); }
  void append(const char* text, std::size_t size) {
    while (size > 0) {
      if (at_ == end_) next_chunk();
      const std::size_t step = std::min(size, static_cast<std::size_t>(end_ - at_));
      std::memcpy(at_, text, step);
      at_ += step;
      text += step;
      size -= step;
    }
  }
  void append(std::size_t count, char c) {
    while (count > 0) {
      if (at_ == end_) next_chunk();
      const std::size_t step = std::min(count, static_cast<std::size_t>(end_ - at_));
      std::memset(at_, c, step);
      at_ += step;
      count -= step;
    }
  }
  // Calls put(piece) for each chunk's text, in order.
  template <class Put>
  void for_each_piece(Put&& put) const {
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      const bool last = i + 1 == chunks_.size();
      put(std::string_view(chunks_[i], last ? static_cast<std::size_t>(at_ - chunks_[i]) : kStreamPiece));
    }
  }

 private:
  void next_chunk() {
    // Room first, so that a chunk once taken is always recorded (and given back).
    if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.empty() ? 4 : 2 * chunks_.size());
    at_ = chunk_pool().take();
    end_ = at_ + kStreamPiece;
    chunks_.push_back(at_);
  }

  std::vector<char*> chunks_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

void flush_if_full(ChunkText&) {}

// Parts taken in order by whichever thread asks first, never more than
// `window` parts ahead of the one being handed on.
class PartQueue {
 public:
  PartQueue(std::size_t parts, std::size_t window) : texts_(parts), done_(parts, false), errors_(parts), window_(window) {}

  // The next part for a helper to make; none once all are taken or the
  // writing stopped.
  std::optional<std::size_t> take_ahead() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return stopped_ || next_ >= texts_.size() || next_ < handed_ + window_; });
    if (stopped_ || next_ >= texts_.size()) return std::nullopt;
    return next_++;
  }
  // Whether the part is still to be made: the caller then makes it itself.
  bool take_now(std::size_t part) {
    const std::lock_guard lock(mutex_);
    if (next_ != part) return false;
    ++next_;
    return true;
  }
  void finish(std::size_t part, ChunkText text, std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    texts_[part] = std::move(text);
    errors_[part] = std::move(error);
    done_[part] = true;
    if (part == awaited_) made_.notify_one();
  }
  // A part the caller made and handed on itself.
  void handed_own(std::size_t part) {
    const std::lock_guard lock(mutex_);
    handed(part);
  }
  // Waits for the part, then gives its text up (the part counts as handed on).
  ChunkText hand_on(std::size_t part) {
    std::unique_lock lock(mutex_);
    if (!done_[part]) {
      awaited_ = part;
      made_.wait(lock, [this, part] { return static_cast<bool>(done_[part]); });
      awaited_ = kNone;
    }
    if (errors_[part]) std::rethrow_exception(errors_[part]);
    ChunkText text = std::move(texts_[part]);
    handed(part);
    return text;
  }
  void stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    room_.notify_all();
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Helpers that found the window full are woken together once half of it is
  // free again, not one wake-up (of every helper) per part handed on.
  void handed(std::size_t part) {
    handed_ = part + 1;
    if (handed_ + window_ - next_ == (window_ + 1) / 2) room_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable made_;
  std::vector<ChunkText> texts_;
  std::vector<bool> done_;
  std::vector<std::exception_ptr> errors_;
  std::size_t window_;
  std::size_t next_ = 0;
  std::size_t handed_ = 0;
  std::size_t awaited_ = kNone;  // the part the caller waits for
  bool stopped_ = false;
};

ChunkText make_part(Layout layout, const Part& part) {
  ChunkText text;
  write_part(text, layout, part);
  return text;
}

// Hands the planned document to `put` in pieces of at most kStreamPiece
// bytes, as PieceOut would.
void write_planned(const Plan& plan, const std::function<bool(std::string_view)>& put) {
  const std::size_t helpers = thread_count(8) - 1;
  PartQueue queue(plan.parts.size(), 2 * (helpers + 1));
  // Declared before the stop below, so that the helpers are told to stop
  // before they are joined, whichever way this call ends.
  ThreadGroup threads;
  struct Stop {
    PartQueue& queue;
    ~Stop() { queue.stop(); }
  } stop{queue};
  const std::function<void()> helper = [&queue, &plan] {
    while (const auto part = queue.take_ahead()) {
      ChunkText text;
      std::exception_ptr error;
      try {
        text = make_part(plan.layout, plan.parts[*part]);
      } catch (...) {
        error = std::current_exception();
      }
      queue.finish(*part, std::move(text), std::move(error));
    }
  };
  for (std::size_t i = 0; i < helpers; ++i) {
    if (!threads.start(helper)) break;  // fewer helpers; the calling thread makes what they do not
  }

  PieceOut out(put);
  for (const Piece& piece : plan.pieces) {
    out.append(piece.text.data(), piece.text.size());
    if (!piece.part) continue;
    const std::size_t part = *piece.part;
    if (queue.take_now(part)) {
      // Written straight into the output, as the one-thread writer would.
      write_part(out, plan.layout, plan.parts[part]);
      queue.handed_own(part);
    } else {
      const ChunkText text = queue.hand_on(part);
      text.for_each_piece([&out](std::string_view piece) { out.append(piece.data(), piece.size()); });
    }
    out.flush_if_full();
    if (out.refused()) return;
  }
}

// The document's pretty length, its parts measured side by side.
std::size_t planned_size(const Plan& plan) {
  std::size_t size = 0;
  for (const Piece& piece : plan.pieces) size += piece.text.size();
  std::vector<std::size_t> sizes(plan.parts.size());
  run_tasks_in_parallel(plan.parts.size(), [&plan, &sizes](std::size_t i) {
    CountOut count;
    write_part(count, plan.layout, plan.parts[i]);
    sizes[i] = count.size();
  });
  for (const std::size_t part_size : sizes) size += part_size;
  return size;
}

// A stream takes every piece; a failed write shows in its state.
std::function<bool(std::string_view)> into_stream(std::ostream& stream) {
  return [&stream](std::string_view piece) {
    stream.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return true;
  };
}

}  // namespace

void write_pretty_to(std::ostream& stream, const Json& value) { write_pretty_pieces(value, into_stream(stream)); }

std::size_t pretty_size(const Json& value) {
  if (const auto plan = plan_for_threads(value, Layout::kPretty)) return planned_size(*plan);
  CountOut size;
  write_pretty_into(size, value, 0);
  return size.size();
}

void write_pretty_pieces(const Json& value, const std::function<bool(std::string_view)>& put) {
  if (const auto plan = plan_for_threads(value, Layout::kPretty)) {
    write_planned(*plan, put);
    return;
  }
  PieceOut out(put);
  write_pretty_into(out, value, 0);
}

void write_compact_to(std::ostream& stream, const Json& value) {
  const auto put = into_stream(stream);
  if (const auto plan = plan_for_threads(value, Layout::kCompact)) {
    write_planned(*plan, put);
    return;
  }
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
