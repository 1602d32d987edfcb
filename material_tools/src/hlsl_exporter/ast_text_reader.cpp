// Streaming/on-demand parse of one member, as simdjson's On Demand reads only
// what its caller asks for: the AST payload of a template is read from the
// template's text straight into its records (jtf::MemberReader), and never
// becomes part of the document. Its plain twin is read_material_ast on the
// loaded document (ast_payload.cpp), which every other reader of templates
// uses and which gives the verdict whenever this road declines; the
// ast_payload tests read every case both ways and compare.
//
// Read into the document first, a large payload would stand in memory twice,
// as the document's nodes and as the records; read from the text, it stands
// once. Its figures on the bench template (bench/hlsl) are in bench/RESULTS.md.

#include "hlsl_exporter/ast_text_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hlsl_exporter/ast_record_shapes.h"
#include "json_text_files/json.h"
#include "json_text_files/json_string_scan.h"
#include "json_text_files/text.h"
#include "json_text_files/text_reader.h"

namespace kesto {

namespace {

using namespace ast_records;  // the record shapes

// The payload read straight from the template's text, with the outcome of
// reading the document's value with read_ast_root. It knows the usual
// shape only: records as objects, keys without escapes, indices as plain
// digits. Anything else it hands to jtf::TextReader (escaped strings, other
// numbers, values it skips), and any error, any other shape and any missing
// field make it decline: the document is then built and gives the verdict and
// the message. A key met twice is read twice, the last one counting, as in
// the document.
class AstTextReader {
 public:
  AstTextReader(const jtf::MemberText& member, AstNodeStorage& storage)
      : data_(member.text.data()),
        size_(member.text.size()),
        depth_(member.remaining_depth),
        valid_utf8_(member.known_valid_utf8),
        storage_(storage) {}

  // The bytes the payload took, or none to decline.
  std::optional<std::size_t> root(AstRoot& out) {
    const bool read = record(kRootShape, [&](std::size_t field) {
      if (field == 0) return list(out.name_table, [this](AstNameEntry& entry) { return name_entry(entry); });
      if (field == 1) return list(out.value_table, [this](AstValueEntry& entry) { return value_entry(entry); });
      return list(out.render_passes, [this](AstRenderPass& pass) { return render_pass(pass); });
    });
    if (!read) return std::nullopt;
    return index_;
  }

 private:
  // The next byte after white space; false at the end.
  bool peek(char& out) {
    index_ = jtf::skip_json_whitespace(data_, size_, index_);
    if (index_ == size_) return false;
    out = data_[index_];
    return true;
  }

  bool eat(char expected) {
    char c;
    if (!peek(c) || c != expected) return false;
    ++index_;
    return true;
  }

  // The text from the next value on, for the shared reader.
  jtf::TextReader shared_reader() const {
    return jtf::TextReader(std::string_view(data_ + index_, size_ - index_), depth_, valid_utf8_);
  }
  bool settle(const jtf::TextReader& reader, bool ok) {
    index_ += reader.consumed();
    return ok;
  }

  bool skip() {
    auto reader = shared_reader();
    return settle(reader, !reader.skip_value());
  }

  // The entries between `open` and `close`, separated by commas, each read
  // by `entry`.
  template <class Entry>
  bool entries(char open, char close, Entry&& entry) {
    if (!eat(open) || --depth_ == 0) return false;
    char c;
    if (!peek(c)) return false;
    if (c != close) {
      for (;;) {
        if (!entry() || !peek(c)) return false;
        if (c == close) break;
        if (c != ',') return false;
        ++index_;
      }
    }
    ++index_;
    ++depth_;
    return true;
  }

  // An object's members, each handed to `member` once its colon is read.
  template <class Member>
  bool object(Member&& member) {
    return entries('{', '}', [&] {
      std::string_view key;
      return plain_key(key) && eat(':') && member(key);
    });
  }

  // An array's items, each read by `item`.
  template <class Item>
  bool array(Item&& item) {
    return entries('[', ']', item);
  }

  // A record in the object form: each field of `shape` is handed to
  // `read_field` by its number, other keys are skipped, and a missing field
  // that is not optional declines.
  template <std::size_t N, class ReadField>
  bool record(const RecordShape<N>& shape, ReadField&& read_field) {
    unsigned met = 0;
    const bool read = object([&](std::string_view key) {
      for (std::size_t i = 0; i < N; ++i) {
        if (shape.keys[i] != key) continue;
        met |= 1u << i;
        return read_field(i);
      }
      return skip();
    });
    if (!read) return false;
    for (std::size_t i = 0; i < N; ++i) {
      if ((met & (1u << i)) == 0 && !shape.optional[i]) return false;
    }
    return true;
  }

  template <class T, class ReadOne>
  bool list(std::vector<T>& out, ReadOne&& read_one) {
    out.clear();
    return array([&] { return read_one(out.emplace_back()); });
  }

  // The bytes of a string from `index_` (its opening quote) up to its closing
  // quote when none needs decoding; else false and nothing moves.
  bool plain_string_bytes(std::string_view& out) {
    const std::size_t end = jtf::detail::next_string_stop(std::string_view(data_, size_), index_ + 1);
    if (end == size_ || data_[end] != '"') return false;
    const std::string_view text(data_ + index_ + 1, end - index_ - 1);
    if (!valid_utf8_ && !jtf::is_valid_utf8(text)) return false;
    out = text;
    index_ = end + 1;
    return true;
  }

  bool plain_key(std::string_view& out) {
    char c;
    return peek(c) && c == '"' && plain_string_bytes(out);
  }

  // A string value: a view of the text, or of `scratch_` when it was decoded.
  bool string(std::string_view& out) {
    char c;
    if (!peek(c) || c != '"') return false;
    if (plain_string_bytes(out)) return true;
    auto reader = shared_reader();
    if (!settle(reader, !reader.read_string(scratch_))) return false;
    out = scratch_;
    return true;
  }

  bool text(std::string& out) {
    std::string_view view;
    if (!string(view)) return false;
    out.assign(view);
    return true;
  }

  enum class Null { Yes, No, Broken };
  Null null() {
    char c;
    if (!peek(c) || c != 'n') return Null::No;
    if (size_ - index_ < 4 || std::string_view(data_ + index_, 4) != "null") return Null::Broken;
    index_ += 4;
    return Null::Yes;
  }

  // A string or null, as read_optional_text.
  bool optional_text(const std::string*& out) {
    const Null is_null = null();
    if (is_null == Null::Broken) return false;
    if (is_null == Null::Yes) {
      out = nullptr;
      return true;
    }
    std::string_view view;
    if (!string(view)) return false;
    out = storage_.keep_text(std::string(view));
    return true;
  }

  // An index: plain digits here, every other number through the shared
  // reader (which refuses what does not fit).
  bool index(std::uint64_t& out) {
    char c;
    if (!peek(c)) return false;
    if (c >= '1' && c <= '9') {
      // Nineteen digits always fit.
      std::uint64_t value = 0;
      std::size_t end = index_;
      while (end < size_ && end - index_ < 19 && data_[end] >= '0' && data_[end] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(data_[end] - '0');
        ++end;
      }
      const char next = end < size_ ? data_[end] : '\0';
      if (!(next >= '0' && next <= '9') && next != '.' && next != 'e' && next != 'E') {
        out = value;
        index_ = end;
        return true;
      }
    }
    auto reader = shared_reader();
    return settle(reader, !reader.read_u64(out));
  }

  bool name_entry(AstNameEntry& out) {
    return record(kNameEntryShape, [&](std::size_t field) { return text(field == 0 ? out.type : out.name); });
  }

  bool value_entry(AstValueEntry& out) {
    return record(kValueEntryShape, [&](std::size_t field) {
      if (field == 0) return text(out.type);
      auto reader = shared_reader();
      return settle(reader, !reader.read_any(out.value));
    });
  }

  bool render_pass(AstRenderPass& out) {
    return record(kRenderPassShape, [&](std::size_t field) {
      if (field == 0) return text(out.render_pass);
      return statements(field == 1 ? out.vs_statements : out.ps_statements);
    });
  }

  // The nodes of an array gather on one stack shared by all levels, so that
  // each list is made once, at its size.
  bool nodes() {
    return array([this] {
      AstNode read;
      if (!node(read)) return false;
      pending_.push_back(read);
      return true;
    });
  }

  bool statements(std::vector<AstNode>& out) {
    const std::size_t first = pending_.size();
    if (!nodes()) return false;
    out.assign(pending_.begin() + static_cast<std::ptrdiff_t>(first), pending_.end());
    pending_.resize(first);
    return true;
  }

  bool children(std::optional<std::span<const AstNode>>& out) {
    const Null is_null = null();
    if (is_null == Null::Broken) return false;
    if (is_null == Null::Yes) {
      out.reset();
      return true;
    }
    const std::size_t first = pending_.size();
    if (!nodes()) return false;
    const std::size_t count = pending_.size() - first;
    if (count == 0) {
      out.emplace();
    } else {
      AstNode* list = storage_.add_list(count);
      std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(first), pending_.end(), list);
      out.emplace(list, count);
    }
    pending_.resize(first);
    return true;
  }

  bool node(AstNode& out) {
    return record(kNodeShape, [&](std::size_t field) {
      switch (field) {
        case 0: {
          std::string_view type;
          if (!string(type)) return false;
          out.type = type_text(type);
          return true;
        }
        case 1: {
          const Null is_null = null();
          if (is_null == Null::Broken) return false;
          if (is_null == Null::Yes) {
            out.index.reset();
            return true;
          }
          std::uint64_t value = 0;
          if (!index(value)) return false;
          out.index = value;
          return true;
        }
        case 2:
          return optional_text(out.name);
        case 3:
          return optional_text(out.funcbody);
        default:
          return children(out.children);
      }
    });
  }

  // A node's type is nearly always one of a few texts, each kept once. Only
  // so many are looked through, so that a payload of many different types
  // costs no more than a bounded search per node.
  std::string_view type_text(std::string_view type) {
    for (const std::string* known : types_) {
      if (*known == type) return *known;
    }
    const std::string* kept = storage_.keep_text(std::string(type));
    if (types_.size() < kTypesLookedThrough) types_.push_back(kept);
    return *kept;
  }

  static constexpr std::size_t kTypesLookedThrough = 64;

  const char* data_;
  std::size_t size_;
  std::size_t index_ = 0;
  std::size_t depth_;
  bool valid_utf8_;
  AstNodeStorage& storage_;
  std::string scratch_;
  std::vector<AstNode> pending_;
  std::vector<const std::string*> types_;
};

}  // namespace

jtf::MemberReader ast_text_member_reader(std::optional<AstRoot>& out) {
  return jtf::MemberReader{{"Shader", "MaterialSurface", "AST"},
                           [&out](const jtf::MemberText& text) -> std::optional<std::size_t> {
                             // The records live as long as the template, as those read from its document.
                             const jtf::DocumentStorageScope storage;
                             out.reset();
                             AstRoot root;
                             const auto read = AstTextReader(text, root.node_lists).root(root);
                             if (read) out = std::move(root);
                             return read;
                           }};
}

}  // namespace kesto
