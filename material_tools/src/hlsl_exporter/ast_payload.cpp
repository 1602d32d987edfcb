#include "hlsl_exporter/ast_payload.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/json_string_scan.h"
#include "json_text_files/text.h"
#include "json_text_files/json_key_path.h"
#include "json_text_files/text_reader.h"
#include "json_text_files/typed_record.h"

namespace kesto {

namespace {

// The payload of a large template holds hundreds of thousands of nodes. The
// readers below apply the typed-record rules (jtf/typed_record.h) with the
// fields of each record spelled out, so that a node costs no more than its
// own members: no per-field calls through function objects, no table of seen
// fields on the heap, and every list sized once.

using jtf::Json;
using Error = std::optional<std::string>;

template <std::size_t N>
struct RecordShape {
  std::string_view name;
  std::array<std::string_view, N> keys;  // declared order
  std::array<bool, N> optional;          // absent in the object form reads as none
};

template <std::size_t N, class R, class ReadField>
Error read_shaped_record(const Json& value, const RecordShape<N>& shape, R& out, ReadField&& read_field) {
  static_assert(N <= 8 * sizeof(unsigned));
  if (value.is_object()) {
    unsigned met = 0;
    for (const auto& [key, element] : value.get_ref<const Json::object_t&>()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (shape.keys[i] != key) continue;
        if (auto err = read_field(i, element, out)) return err;
        met |= 1u << i;
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if ((met & (1u << i)) == 0 && !shape.optional[i]) return jtf::detail::missing_field_message(shape.keys[i]);
    }
    return std::nullopt;
  }
  if (value.is_array()) {
    const auto& items = value.get_ref<const Json::array_t&>();
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= items.size()) return jtf::detail::invalid_length_message(i, shape.name, N);
      if (auto err = read_field(i, items[i], out)) return err;
    }
    if (items.size() > N) return jtf::detail::fewer_elements_message(items.size());
    return std::nullopt;
  }
  return jtf::invalid_type_message(value, "struct " + std::string(shape.name));
}

template <class T, class ReadOne>
Error read_list(const Json& value, std::vector<T>& out, ReadOne&& read_one) {
  if (!value.is_array()) return jtf::invalid_type_message(value, "a sequence");
  const auto& items = value.get_ref<const Json::array_t&>();
  out.clear();
  out.reserve(items.size());
  for (const Json& item : items) {
    if (auto err = read_one(item, out.emplace_back())) return err;
  }
  return std::nullopt;
}

Error read_text(const Json& value, std::string& out) { return jtf::ValueKind<std::string>::read(value, out); }

// The same rules as read_text; the node keeps a view of the document's text.
Error read_text_view(const Json& value, std::string_view& out) {
  if (!value.is_string()) return jtf::invalid_type_message(value, jtf::ValueKind<std::string>::expected());
  out = value.get_ref<const std::string&>();
  return std::nullopt;
}

Error read_optional_text(const Json& value, const std::string*& out) {
  if (value.is_null()) {
    out = nullptr;
    return std::nullopt;
  }
  if (!value.is_string()) return jtf::invalid_type_message(value, "a string");
  out = &value.get_ref<const std::string&>();
  return std::nullopt;
}

constexpr RecordShape<2> kNameEntryShape{"AstNameEntry", {"type", "name"}, {false, false}};
constexpr RecordShape<2> kValueEntryShape{"AstValueEntry", {"type", "value"}, {false, false}};
constexpr RecordShape<5> kNodeShape{
    "AstNode", {"type", "index", "name", "funcbody", "children"}, {false, true, true, true, true}};
constexpr RecordShape<3> kRenderPassShape{
    "AstRenderPass", {"RenderPass", "VsCustomMaterialSurface", "PsCustomMaterialSurface"}, {false, false, false}};
constexpr RecordShape<3> kRootShape{"AstRoot", {"NameTable", "ValueTable", "MaterialSurfaceArray"}, {false, false, false}};

Error read_name_entry(const Json& value, AstNameEntry& out) {
  return read_shaped_record(value, kNameEntryShape, out, [](std::size_t field, const Json& v, AstNameEntry& entry) {
    return field == 0 ? read_text(v, entry.type) : read_text(v, entry.name);
  });
}

Error read_value_entry(const Json& value, AstValueEntry& out) {
  return read_shaped_record(value, kValueEntryShape, out, [](std::size_t field, const Json& v, AstValueEntry& entry) {
    if (field == 0) return read_text(v, entry.type);
    entry.value = v;
    return Error();
  });
}

Error read_node(const Json& value, AstNode& out, AstNodeStorage& storage);

// A children list is read into one block that the storage keeps, so that a
// node holds only a view of it.
Error read_children(const Json& value, std::optional<std::span<const AstNode>>& out, AstNodeStorage& storage) {
  if (!value.is_array()) return jtf::invalid_type_message(value, "a sequence");
  const auto& items = value.get_ref<const Json::array_t&>();
  if (items.empty()) {
    out.emplace();
    return std::nullopt;
  }
  AstNode* list = storage.add_list(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (auto err = read_node(items[i], list[i], storage)) return err;
  }
  out.emplace(list, items.size());
  return std::nullopt;
}

Error read_node(const Json& value, AstNode& out, AstNodeStorage& storage) {
  return read_shaped_record(value, kNodeShape, out,
                            [&storage](std::size_t field, const Json& v, AstNode& node) -> Error {
                              switch (field) {
                                case 0:
                                  return read_text_view(v, node.type);
                                case 1:
                                  return jtf::ValueKind<std::optional<std::uint64_t>>::read(v, node.index);
                                case 2:
                                  return read_optional_text(v, node.name);
                                case 3:
                                  return read_optional_text(v, node.funcbody);
                                default:
                                  if (v.is_null()) {
                                    node.children.reset();
                                    return std::nullopt;
                                  }
                                  return read_children(v, node.children, storage);
                              }
                            });
}

Error read_render_pass(const Json& value, AstRenderPass& out, AstNodeStorage& storage) {
  return read_shaped_record(value, kRenderPassShape, out,
                            [&storage](std::size_t field, const Json& v, AstRenderPass& pass) -> Error {
                              if (field == 0) return read_text(v, pass.render_pass);
                              return read_list(v, field == 1 ? pass.vs_statements : pass.ps_statements,
                                               [&storage](const Json& item, AstNode& node) {
                                                 return read_node(item, node, storage);
                                               });
                            });
}

Error read_root(const Json& value, AstRoot& out) {
  return read_shaped_record(value, kRootShape, out, [](std::size_t field, const Json& v, AstRoot& root) -> Error {
    if (field == 0) return read_list(v, root.name_table, read_name_entry);
    if (field == 1) return read_list(v, root.value_table, read_value_entry);
    return read_list(v, root.render_passes, [&root](const Json& item, AstRenderPass& pass) {
      return read_render_pass(item, pass, root.node_lists);
    });
  });
}

// The payload read straight from the template's text, with the outcome of
// reading the document's value with the readers above. It knows the usual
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

jtf::MemberReader material_ast_member_reader(std::optional<AstRoot>& out) {
  return jtf::MemberReader{{"Shader", "MaterialSurface", "AST"},
                           [&out](const jtf::MemberText& text) -> std::optional<std::size_t> {
                             // The records live as long as the template, as those read from its document.
                             const jtf::DocumentStorageScope storage;
                             AstRoot root;
                             const auto read = AstTextReader(text, root.node_lists).root(root);
                             if (read) out = std::move(root);
                             return read;
                           }};
}

jtf::Result<AstRoot, std::string> read_ast_root(const jtf::Json& value) {
  AstRoot root;
  if (auto err = read_root(value, root)) return jtf::make_unexpected(std::move(*err));
  return root;
}

jtf::Result<AstNode, std::string> read_ast_node(const jtf::Json& value, AstNodeStorage& storage) {
  AstNode node;
  if (auto err = read_node(value, node, storage)) return jtf::make_unexpected(std::move(*err));
  return node;
}

ToolResult<MaterialAstPayload> read_material_ast(const jtf::Json& template_root, std::optional<AstRoot> read_ahead) {
  if (!template_root.is_object()) return tool_error(ToolError::invalid_input(".mtp root is not an object"));
  const jtf::Json* shader = jtf::json_object_member(&template_root, "Shader");
  if (shader == nullptr) return tool_error(ToolError::invalid_input(".mtp Shader payload is missing"));
  const jtf::Json* surface = jtf::json_object_member(shader, "MaterialSurface");
  if (surface == nullptr) {
    return tool_error(ToolError::invalid_input(".mtp Shader.MaterialSurface payload is missing"));
  }
  const auto ast = surface->find("AST");
  if (ast == surface->end()) {
    return tool_error(ToolError::invalid_input(".mtp Shader.MaterialSurface.AST payload is missing"));
  }
  if (ast->is_discarded() && read_ahead) return MaterialAstPayload{surface, std::move(*read_ahead)};
  // The reader only looks at the value, so the template needs no copy to stay
  // intact. The records live as long as the template they were read from, so
  // they may come from the document storage: hundreds of thousands of small
  // blocks that are never freed one by one.
  auto root = [&] {
    const jtf::DocumentStorageScope storage;
    return read_ast_root(*ast);
  }();
  if (!root) return tool_error(ToolError::invalid_input("parse material AST: " + root.error()));
  return MaterialAstPayload{surface, std::move(*root)};
}

}  // namespace kesto
