#pragma once
// Typed record reading: one table-driven rule set for every record read from
// JSON. A record type declares its fields once (a specialisation of RecordDecl);
// the reader accepts the object form (keys visited in byte order, unknown keys
// skipped, missing fields reported afterwards in declared order) and the
// positional array form (fields in declared order). A field of optional kind
// whose key is absent reads as none, also when declared with required_field.
//
// Declaring a record (a header that only declares a record's table, as
// JTF_DECLARE_RECORD does, needs record_decl.h alone):
//
//   struct RecipeEffect { std::string type; std::optional<std::string> note; };
//   template <> struct jtf::RecordDecl<RecipeEffect> {
//     static constexpr std::string_view name = "RecipeEffect";
//     static const std::vector<jtf::FieldDesc<RecipeEffect>>& fields() {
//       static const std::vector<jtf::FieldDesc<RecipeEffect>> f = {
//           jtf::required_field("type", &RecipeEffect::type),
//           jtf::optional_field("note", &RecipeEffect::note),
//       };
//       return f;
//     }
//   };
//
// Field kinds follow the member's C++ type: std::string (text), bool,
// std::int64_t ("i64"), std::uint64_t ("usize"), double ("f64"), Json (any
// value), std::vector<T> (list), std::map<std::string, T> (map),
// std::optional<T> (null or T), std::array<T, N> (an array of exactly N) and
// any type with a RecordDecl (nested record).
//
// Records read from JSON text (read_record_from_text) follow the same rules
// while streaming through the text: object entries in document order, a
// repeated key is "duplicate field `k`", values of unknown keys must still be
// well-formed, surplus positional elements are "trailing comma" / "trailing
// characters", and every error carries its position (rule in text_reader.h).
// A ValueKind written elsewhere may add
//   static std::optional<ReadError> read_text(TextReader&, T&);
// without it, text reading builds the value as JSON and applies read().
//
// Writing uses the same declarations, in two forms:
// - to_json_value(record): a JSON value (its objects print with keys in byte
//   order); given an rvalue it moves texts and values out of the record;
// - write_record_text(record, PrettyJsonWriter&): pretty text with the fields
//   in declared order.
// A required field is always written (one of optional kind as null when it is
// none); an optional_field only when present; a defaulted_field always, or,
// declared with `written_unless_default`, only when it differs from its default.
// Numbers keep their kind: std::int64_t is a signed integer, std::uint64_t an
// unsigned one, double a float. A record type that is only ever written may
// declare fields of types that have no reader; such a record is never read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/record_decl.h"
#include "json_text_files/result.h"
#include "json_text_files/text_reader.h"

namespace jtf {

// "null", "boolean `true`", "integer `5`", "floating point `3.0`",
// "string \"abc\"" (escaped as a debug string), "sequence", "map".
std::string describe_json_value(const Json& value);
// "invalid type: <description>, expected <expected>"
std::string invalid_type_message(const Json& found, std::string_view expected);

// ---- value kinds -------------------------------------------------------------

template <class T, class = void>
struct ValueKind;

template <class R>
std::optional<std::string> read_record_into(const Json& value, R& out);
template <class R>
std::optional<ReadError> read_record_text_into(TextReader& reader, R& out);

namespace detail {
// Reads one value of kind T from text (ValueKind<T>::read_text, or read() over a built value).
template <class T>
std::optional<ReadError> read_text_value(TextReader& reader, T& out);

// An array value: `body` reads the elements after the opening bracket; the
// closing bracket is then required, and an error without a position takes the
// one after the array.
template <class Body>
std::optional<ReadError> read_text_seq(TextReader& reader, std::string_view expected, Body&& body) {
  const auto peek = reader.peek_value_start();
  if (!peek) return reader.peek_error("EOF while parsing a value");
  if (*peek != '[') return reader.invalid_type_here(expected);
  if (auto err = reader.enter_nested()) return err;
  reader.eat_char();
  std::optional<ReadError> err = body();
  reader.leave_nested();
  // The closing bracket is looked for even after a failure: it moves the
  // position that the failure is reported at.
  auto end = reader.end_seq();
  if (!err) err = std::move(end);
  if (err) return reader.fix_position(std::move(*err));
  return std::nullopt;
}

// The same for an object value.
template <class Body>
std::optional<ReadError> read_text_map(TextReader& reader, std::string_view expected, Body&& body) {
  const auto peek = reader.peek_value_start();
  if (!peek) return reader.peek_error("EOF while parsing a value");
  if (*peek != '{') return reader.invalid_type_here(expected);
  if (auto err = reader.enter_nested()) return err;
  reader.eat_char();
  std::optional<ReadError> err = body();
  reader.leave_nested();
  auto end = reader.end_map();
  if (!err) err = std::move(end);
  if (err) return reader.fix_position(std::move(*err));
  return std::nullopt;
}
}  // namespace detail

template <>
struct ValueKind<std::string> {
  static std::string expected() { return "a string"; }
  static std::optional<std::string> read(const Json& v, std::string& out) {
    if (!v.is_string()) return invalid_type_message(v, expected());
    out = v.get_ref<const std::string&>();
    return std::nullopt;
  }
  static std::optional<ReadError> read_text(TextReader& reader, std::string& out) { return reader.read_string(out); }
};

template <>
struct ValueKind<bool> {
  static std::string expected() { return "a boolean"; }
  static std::optional<std::string> read(const Json& v, bool& out) {
    if (!v.is_boolean()) return invalid_type_message(v, expected());
    out = v.get<bool>();
    return std::nullopt;
  }
  static std::optional<ReadError> read_text(TextReader& reader, bool& out) { return reader.read_bool(out); }
};

template <>
struct ValueKind<std::int64_t> {
  static std::string expected() { return "i64"; }
  static std::optional<std::string> read(const Json& v, std::int64_t& out) {
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return "invalid value: integer `" + std::to_string(u) + "`, expected i64";
      out = static_cast<std::int64_t>(u);
      return std::nullopt;
    }
    if (v.is_number_integer()) {
      out = v.get<std::int64_t>();
      return std::nullopt;
    }
    return invalid_type_message(v, expected());
  }
  static std::optional<ReadError> read_text(TextReader& reader, std::int64_t& out) { return reader.read_i64(out); }
};

template <>
struct ValueKind<std::uint64_t> {
  static std::string expected() { return "usize"; }
  static std::optional<std::string> read(const Json& v, std::uint64_t& out) {
    if (v.is_number_unsigned()) {
      out = v.get<std::uint64_t>();
      return std::nullopt;
    }
    if (v.is_number_integer()) {
      const auto i = v.get<std::int64_t>();
      if (i < 0) return "invalid value: integer `" + std::to_string(i) + "`, expected usize";
      out = static_cast<std::uint64_t>(i);
      return std::nullopt;
    }
    return invalid_type_message(v, expected());
  }
  static std::optional<ReadError> read_text(TextReader& reader, std::uint64_t& out) { return reader.read_u64(out); }
};

template <>
struct ValueKind<double> {
  static std::string expected() { return "f64"; }
  static std::optional<std::string> read(const Json& v, double& out) {
    if (v.is_number_unsigned()) {
      out = static_cast<double>(v.get<std::uint64_t>());
    } else if (v.is_number_integer()) {
      out = static_cast<double>(v.get<std::int64_t>());
    } else if (v.is_number_float()) {
      out = v.get<double>();
    } else {
      return invalid_type_message(v, expected());
    }
    return std::nullopt;
  }
  static std::optional<ReadError> read_text(TextReader& reader, double& out) { return reader.read_f64(out); }
};

template <>
struct ValueKind<Json> {
  static std::string expected() { return "any valid JSON value"; }
  static std::optional<std::string> read(const Json& v, Json& out) {
    out = v;
    return std::nullopt;
  }
  static std::optional<ReadError> read_text(TextReader& reader, Json& out) { return reader.read_any(out); }
};

template <class T>
struct ValueKind<std::vector<T>> {
  static std::string expected() { return "a sequence"; }
  static std::optional<std::string> read(const Json& v, std::vector<T>& out) {
    if (!v.is_array()) return invalid_type_message(v, expected());
    std::vector<T> items;
    items.reserve(v.size());
    for (const auto& element : v) {
      T item{};
      if (auto err = ValueKind<T>::read(element, item)) return err;
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return std::nullopt;
  }
  static std::optional<ReadError> read_text(TextReader& reader, std::vector<T>& out) {
    std::vector<T> items;
    auto err = detail::read_text_seq(reader, expected(), [&]() -> std::optional<ReadError> {
      bool first = true;
      for (;;) {
        auto more = reader.seq_has_next(first);
        if (!more) return std::move(more).error();
        if (!*more) return std::nullopt;
        T item{};
        if (auto item_err = detail::read_text_value<T>(reader, item)) return item_err;
        items.push_back(std::move(item));
      }
    });
    if (err) return err;
    out = std::move(items);
    return std::nullopt;
  }
};

template <class T, std::size_t N>
struct ValueKind<std::array<T, N>> {
  static std::string expected() { return "an array of length " + std::to_string(N); }
  static std::string too_short(std::size_t count) {
    return "invalid length " + std::to_string(count) + ", expected " + expected();
  }
  static std::optional<std::string> read(const Json& v, std::array<T, N>& out) {
    if (!v.is_array()) return invalid_type_message(v, expected());
    std::array<T, N> items{};
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= v.size()) return too_short(i);
      if (auto err = ValueKind<T>::read(v[i], items[i])) return err;
    }
    if (v.size() > N) return "invalid length " + std::to_string(v.size()) + ", expected fewer elements in array";
    out = std::move(items);
    return std::nullopt;
  }
  static std::optional<ReadError> read_text(TextReader& reader, std::array<T, N>& out) {
    std::array<T, N> items{};
    auto err = detail::read_text_seq(reader, expected(), [&]() -> std::optional<ReadError> {
      bool first = true;
      for (std::size_t i = 0; i < N; ++i) {
        auto more = reader.seq_has_next(first);
        if (!more) return std::move(more).error();
        if (!*more) return ReadError{too_short(i), std::nullopt};
        if (auto item_err = detail::read_text_value<T>(reader, items[i])) return item_err;
      }
      return std::nullopt;
    });
    if (err) return err;
    out = std::move(items);
    return std::nullopt;
  }
};

template <class T>
struct ValueKind<std::map<std::string, T>> {
  static std::string expected() { return "a map"; }
  static std::optional<std::string> read(const Json& v, std::map<std::string, T>& out) {
    if (!v.is_object()) return invalid_type_message(v, expected());
    std::map<std::string, T> entries;
    for (const auto& [key, element] : v.items()) {
      T item{};
      if (auto err = ValueKind<T>::read(element, item)) return err;
      entries.emplace(key, std::move(item));
    }
    out = std::move(entries);
    return std::nullopt;
  }
  static std::optional<ReadError> read_text(TextReader& reader, std::map<std::string, T>& out) {
    std::map<std::string, T> entries;
    auto err = detail::read_text_map(reader, expected(), [&]() -> std::optional<ReadError> {
      bool first = true;
      std::string key;
      for (;;) {
        auto more = reader.map_next_key(first, key);
        if (!more) return std::move(more).error();
        if (!*more) return std::nullopt;
        if (auto colon_err = reader.map_colon()) return colon_err;
        T item{};
        if (auto item_err = detail::read_text_value<T>(reader, item)) return item_err;
        // A repeated key keeps its last value.
        entries.insert_or_assign(key, std::move(item));
      }
    });
    if (err) return err;
    out = std::move(entries);
    return std::nullopt;
  }
};

template <class T>
struct ValueKind<std::optional<T>> {
  static std::string expected() { return ValueKind<T>::expected(); }
  static std::optional<std::string> read(const Json& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return std::nullopt;
    }
    T item{};
    if (auto err = ValueKind<T>::read(v, item)) return err;
    out = std::move(item);
    return std::nullopt;
  }
  static std::optional<ReadError> read_text(TextReader& reader, std::optional<T>& out) {
    auto is_null = reader.read_null();
    if (!is_null) return std::move(is_null).error();
    if (*is_null) {
      out.reset();
      return std::nullopt;
    }
    T item{};
    if (auto err = detail::read_text_value<T>(reader, item)) return err;
    out = std::move(item);
    return std::nullopt;
  }
};

template <class R>
struct ValueKind<R, std::enable_if_t<HasRecordDecl<R>::value>> {
  static std::string expected() { return "struct " + std::string(RecordDecl<R>::name); }
  static std::optional<std::string> read(const Json& v, R& out) { return read_record_into(v, out); }
  static std::optional<ReadError> read_text(TextReader& reader, R& out) { return read_record_text_into(reader, out); }
};

namespace detail {
template <class T>
concept HasTextReader = requires(TextReader& reader, T& out) { ValueKind<T>::read_text(reader, out); };

template <class T>
std::optional<ReadError> read_text_value(TextReader& reader, T& out) {
  if constexpr (HasTextReader<T>) {
    return ValueKind<T>::read_text(reader, out);
  } else {
    Json value;
    if (auto err = reader.read_any(value)) return err;
    if (auto message = ValueKind<T>::read(value, out)) return reader.error(std::move(*message));
    return std::nullopt;
  }
}
}  // namespace detail


// ---- writing values ------------------------------------------------------------

// Appends pretty JSON with a two-space indent to `out`: one member or element
// per line, `[]` and `{}` for empty ones, non-ASCII text as UTF-8, no line feed
// after the last bracket. `level` is the nesting level of the line the next
// value starts on; writing a whole value leaves it as it found it.
class PrettyJsonWriter {
 public:
  explicit PrettyJsonWriter(std::string& out, std::size_t level = 0) : out_(out), level_(level) {}

  std::size_t level() const { return level_; }

  void begin_object();
  // Starts the next member: separator, line break, indentation, key and ": ".
  void key(std::string_view name);
  void end_object();
  void begin_array();
  // Starts the next element: separator, line break and indentation.
  void element();
  void end_array();

  void null();
  void string(std::string_view text);
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  // Shortest form that reads back exactly, ".0" on whole numbers.
  void float_number(double value);
  // Any JSON value; its objects in byte order of their keys.
  void value(const Json& value);

 private:
  void line_break();

  std::string& out_;
  std::size_t level_;
  std::vector<bool> has_members_;  // one entry per open array or object
};

template <class T>
Json to_json_value(T&& value);
template <class R>
void write_record_text(const R& record, PrettyJsonWriter& writer);

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// `part` (a member or element of what is being written) as an rvalue when the
// whole is being moved, else as a const reference.
template <bool Move, class T>
decltype(auto) pass_on(T& part) {
  if constexpr (Move) {
    return std::move(part);
  } else {
    return static_cast<const T&>(part);
  }
}

// A record's field table, built on first use. That use may fall while a
// document is built in the document storage, but the table lives as long as
// the program, so it is built outside that storage.
template <class R>
const auto& record_fields() {
  static const auto& fields = []() -> decltype(auto) {
    const OutsideDocumentStorage outside;
    return RecordDecl<R>::fields();
  }();
  return fields;
}

template <class R, bool Move>
Json record_to_json(std::conditional_t<Move, R&, const R&> record);

template <bool Move, class V>
Json json_of(V& value) {
  using T = std::remove_const_t<V>;
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Json>) {
    return Json(pass_on<Move>(value));
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
                       std::is_same_v<T, std::uint64_t> || std::is_same_v<T, double>) {
    return Json(value);
  } else if constexpr (IsOptional<T>::value) {
    if (!value) return Json(nullptr);
    return json_of<Move>(*value);
  } else if constexpr (IsVector<T>::value || IsStdArray<T>::value) {
    Json out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    items.reserve(value.size());
    for (auto& item : value) items.push_back(json_of<Move>(item));
    return out;
  } else if constexpr (IsStringMap<T>::value) {
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    // The entries come in the order the object keeps them in.
    for (auto& [name, item] : value) members.emplace_hint(members.end(), name, json_of<Move>(item));
    return out;
  } else if constexpr (HasRecordDecl<T>::value) {
    return record_to_json<T, Move>(value);
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this member type");
  }
}

template <class R, bool Move>
Json record_to_json(std::conditional_t<Move, R&, const R&> record) {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  for (const auto& field : record_fields<R>()) {
    if (field.written && !field.written(field, record)) continue;
    if constexpr (Move) {
      members.emplace(field.key, field.move_to_json(field, record));
    } else {
      members.emplace(field.key, field.to_json(field, record));
    }
  }
  return out;
}

template <class V>
void write_text_value(const V& value, PrettyJsonWriter& writer) {
  if constexpr (std::is_same_v<V, std::string>) {
    writer.string(value);
  } else if constexpr (std::is_same_v<V, Json>) {
    writer.value(value);
  } else if constexpr (std::is_same_v<V, bool>) {
    writer.boolean(value);
  } else if constexpr (std::is_same_v<V, std::int64_t>) {
    writer.integer(value);
  } else if constexpr (std::is_same_v<V, std::uint64_t>) {
    writer.unsigned_integer(value);
  } else if constexpr (std::is_same_v<V, double>) {
    writer.float_number(value);
  } else if constexpr (IsOptional<V>::value) {
    if (value) {
      write_text_value(*value, writer);
    } else {
      writer.null();
    }
  } else if constexpr (IsVector<V>::value || IsStdArray<V>::value) {
    writer.begin_array();
    for (const auto& item : value) {
      writer.element();
      write_text_value(item, writer);
    }
    writer.end_array();
  } else if constexpr (IsStringMap<V>::value) {
    writer.begin_object();
    for (const auto& [name, item] : value) {
      writer.key(name);
      write_text_value(item, writer);
    }
    writer.end_object();
  } else if constexpr (HasRecordDecl<V>::value) {
    write_record_text(value, writer);
  } else {
    static_assert(sizeof(V) == 0, "no JSON form for this member type");
  }
}

// Whether values of T can be read (every part has a ValueKind).
template <class T>
struct Readable
    : std::bool_constant<std::is_same_v<T, std::string> || std::is_same_v<T, Json> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> ||
                         std::is_same_v<T, double> || HasRecordDecl<T>::value> {};
template <class T>
struct Readable<std::vector<T>> : Readable<T> {};
template <class T, std::size_t N>
struct Readable<std::array<T, N>> : Readable<T> {};
template <class T>
struct Readable<std::map<std::string, T>> : Readable<T> {};
template <class T>
struct Readable<std::optional<T>> : Readable<T> {};

// The member of a record that `field` stands for, as its own type T. A member
// pointer converted to another member type and back is the one it was.
template <class T, class R>
T R::*member_of(const FieldDesc<R>& field) {
  return reinterpret_cast<T R::*>(field.member);
}

// The functions of a field whose member is of type T.
template <class R, class T>
std::optional<std::string> read_member(const FieldDesc<R>& field, const Json& v, R& r) {
  return ValueKind<T>::read(v, r.*member_of<T>(field));
}
// A member holding JSON takes the value itself rather than a copy.
template <class R>
std::optional<std::string> take_json_member(const FieldDesc<R>& field, Json& v, R& r) {
  r.*member_of<Json>(field) = std::move(v);
  return std::nullopt;
}
template <class R, class T>
void set_take(FieldDesc<R>& field) {
  if constexpr (std::is_same_v<T, Json>) field.take = &take_json_member<R>;
}
template <class R, class T>
std::optional<ReadError> read_member_text(const FieldDesc<R>& field, TextReader& reader, R& r) {
  return read_text_value<T>(reader, r.*member_of<T>(field));
}
template <class R, class T>
void reset_member(const FieldDesc<R>& field, R& r) {
  (r.*member_of<T>(field)).reset();
}
template <class R, class T>
void set_member_to_default(const FieldDesc<R>& field, R& r) {
  r.*member_of<T>(field) = field.default_value.template get<T>();
}
template <class R, class T>
bool member_present(const FieldDesc<R>& field, const R& r) {
  return (r.*member_of<T>(field)).has_value();
}
template <class R, class T>
bool member_differs_from_default(const FieldDesc<R>& field, const R& r) {
  return !(r.*member_of<T>(field) == field.default_value.template get<T>());
}
template <class R, class T>
Json member_to_json(const FieldDesc<R>& field, const R& r) {
  return json_of<false>(r.*member_of<T>(field));
}
template <class R, class T>
Json member_moved_to_json(const FieldDesc<R>& field, R& r) {
  return json_of<true>(r.*member_of<T>(field));
}
template <class R, class T>
void write_member_text(const FieldDesc<R>& field, const R& r, PrettyJsonWriter& writer) {
  write_text_value(r.*member_of<T>(field), writer);
}

// A field for `member` with its write functions.
template <class R, class T>
FieldDesc<R> field_with_writers(std::string_view key, Presence presence, T R::*member) {
  FieldDesc<R> field;
  field.key = key;
  field.presence = presence;
  field.member = reinterpret_cast<char R::*>(member);
  field.to_json = &member_to_json<R, T>;
  field.move_to_json = &member_moved_to_json<R, T>;
  field.write_text = &write_member_text<R, T>;
  return field;
}
}  // namespace detail

// A value of any declared kind as JSON; an rvalue is moved from.
template <class T>
Json to_json_value(T&& value) {
  if constexpr (std::is_lvalue_reference_v<T>) {
    return detail::json_of<false>(value);
  } else {
    return detail::json_of<true>(value);
  }
}

// A record's fields in declared order, as pretty text.
template <class R>
void write_record_text(const R& record, PrettyJsonWriter& writer) {
  writer.begin_object();
  for (const auto& field : detail::record_fields<R>()) {
    if (field.written && !field.written(field, record)) continue;
    writer.key(field.key);
    field.write_text(field, record, writer);
  }
  writer.end_object();
}

// A list of records, or of any declared kind, as pretty text.
template <class T>
void write_value_text(const T& value, PrettyJsonWriter& writer) {
  detail::write_text_value(value, writer);
}

// ---- field declarations --------------------------------------------------------

// A field without a default. One of optional kind still reads as none when its
// key is absent in the object form (it is only required in the positional form),
// and is written as null when it is none.
template <class R, class T>
FieldDesc<R> required_field(std::string_view key, T R::*member) {
  FieldDesc<R> field = detail::field_with_writers(
      key, detail::IsOptional<T>::value ? Presence::Optional : Presence::Required, member);
  if constexpr (detail::Readable<T>::value) {
    field.read = &detail::read_member<R, T>;
    detail::set_take<R, T>(field);
    if constexpr (detail::IsOptional<T>::value) field.apply_default = &detail::reset_member<R, T>;
    field.read_text = &detail::read_member_text<R, T>;
  }
  return field;
}

template <class R, class T, class D>
FieldDesc<R> defaulted_field(std::string_view key, T R::*member, D default_value) {
  FieldDesc<R> field = detail::field_with_writers(key, Presence::Defaulted, member);
  field.default_value = detail::FieldDefault(std::in_place_type<T>, T(std::move(default_value)));
  field.read = &detail::read_member<R, T>;
  detail::set_take<R, T>(field);
  field.apply_default = &detail::set_member_to_default<R, T>;
  field.read_text = &detail::read_member_text<R, T>;
  return field;
}

// Marks a defaulted field that is left out of the written forms while it holds
// its default: defaulted_field(key, member, default, written_unless_default).
struct WrittenUnlessDefault {};
inline constexpr WrittenUnlessDefault written_unless_default{};

template <class R, class T, class D>
FieldDesc<R> defaulted_field(std::string_view key, T R::*member, D default_value, WrittenUnlessDefault) {
  FieldDesc<R> field = defaulted_field(key, member, std::move(default_value));
  field.written = &detail::member_differs_from_default<R, T>;
  return field;
}

// A field that reads as none when absent and is written only when present.
template <class R, class T>
FieldDesc<R> optional_field(std::string_view key, std::optional<T> R::*member) {
  FieldDesc<R> field = detail::field_with_writers(key, Presence::Optional, member);
  if constexpr (detail::Readable<T>::value) {
    field.read = &detail::read_member<R, std::optional<T>>;
    detail::set_take<R, std::optional<T>>(field);
    field.apply_default = &detail::reset_member<R, std::optional<T>>;
    field.read_text = &detail::read_member_text<R, std::optional<T>>;
  }
  field.written = &detail::member_present<R, std::optional<T>>;
  return field;
}

// ---- reading -----------------------------------------------------------------

namespace detail {
std::string invalid_length_message(std::size_t position, std::string_view type_name,
                                   std::size_t field_count);
std::string fewer_elements_message(std::size_t count);
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);

template <class R>
std::optional<ReadError> read_text_field(const FieldDesc<R>& field, TextReader& reader, R& out) {
  if (field.read_text) return field.read_text(field, reader, out);
  // A field declared without a text reader: build its value, then read that.
  Json value;
  if (auto err = reader.read_any(value)) return err;
  if (auto message = field.read(field, value, out)) return reader.error(std::move(*message));
  return std::nullopt;
}
}  // namespace detail

namespace detail {
// The record's fields from `value`; from a value that is not const, the
// fields that can take their JSON move it out instead of copying it.
template <class R, class J>
std::optional<std::string> read_record_fields(J& value, R& out) {
  constexpr bool kMoving = !std::is_const_v<J>;
  const auto& fields = record_fields<R>();
  const std::string_view type_name = RecordDecl<R>::name;
  const auto read = [&out](const FieldDesc<R>& field, J& element) {
    if constexpr (kMoving) {
      if (field.take) return field.take(field, element, out);
    }
    return field.read(field, element, out);
  };
  if (value.is_object()) {
    using Members = std::conditional_t<kMoving, Json::object_t, const Json::object_t>;
    std::vector<bool> met(fields.size(), false);
    for (auto& [key, element] : value.template get_ref<Members&>()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key) continue;
        if (met[i]) return duplicate_field_message(key);
        if (auto err = read(fields[i], element)) return err;
        met[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (met[i]) continue;
      if (fields[i].presence == Presence::Required) return missing_field_message(fields[i].key);
      fields[i].apply_default(fields[i], out);
    }
    return std::nullopt;
  }
  if (value.is_array()) {
    const std::size_t count = value.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < count) {
        if (auto err = read(fields[i], value[i])) return err;
      } else if (fields[i].presence == Presence::Defaulted) {
        fields[i].apply_default(fields[i], out);
      } else {
        return invalid_length_message(i, type_name, fields.size());
      }
    }
    if (count > fields.size()) return fewer_elements_message(count);
    return std::nullopt;
  }
  return invalid_type_message(value, "struct " + std::string(type_name));
}
}  // namespace detail

template <class R>
std::optional<std::string> read_record_into(const Json& value, R& out) {
  return detail::read_record_fields(value, out);
}

// The text form of read_record_into: the record starts at the reader's position.
template <class R>
std::optional<ReadError> read_record_text_into(TextReader& reader, R& out) {
  const auto& fields = detail::record_fields<R>();
  const std::string_view type_name = RecordDecl<R>::name;
  const auto peek = reader.peek_value_start();
  if (!peek) return reader.peek_error("EOF while parsing a value");
  if (*peek == '[') {
    return detail::read_text_seq(reader, {}, [&]() -> std::optional<ReadError> {
      bool first = true;
      bool more = true;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (more) {
          auto has_next = reader.seq_has_next(first);
          if (!has_next) return std::move(has_next).error();
          more = *has_next;
        }
        if (more) {
          if (auto err = detail::read_text_field(fields[i], reader, out)) return err;
        } else if (fields[i].presence == Presence::Defaulted) {
          fields[i].apply_default(fields[i], out);
        } else {
          return ReadError{detail::invalid_length_message(i, type_name, fields.size()), std::nullopt};
        }
      }
      // Surplus elements are left for the closing bracket check.
      return std::nullopt;
    });
  }
  if (*peek == '{') {
    return detail::read_text_map(reader, {}, [&]() -> std::optional<ReadError> {
      std::vector<bool> met(fields.size(), false);
      bool first = true;
      std::string key;
      for (;;) {
        auto has_next = reader.map_next_key(first, key);
        if (!has_next) return std::move(has_next).error();
        if (!*has_next) break;
        std::size_t i = 0;
        while (i < fields.size() && fields[i].key != key) ++i;
        if (i == fields.size()) {
          if (auto err = reader.map_colon()) return err;
          if (auto err = reader.skip_value()) return err;
          continue;
        }
        if (met[i]) return ReadError{detail::duplicate_field_message(key), std::nullopt};
        if (auto err = reader.map_colon()) return err;
        if (auto err = detail::read_text_field(fields[i], reader, out)) return err;
        met[i] = true;
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (met[i]) continue;
        if (fields[i].presence == Presence::Required) {
          return ReadError{detail::missing_field_message(fields[i].key), std::nullopt};
        }
        fields[i].apply_default(fields[i], out);
      }
      return std::nullopt;
    });
  }
  return reader.invalid_type_here("struct " + std::string(type_name));
}

// Reads a record from an already parsed JSON value (which stays unchanged).
template <class R>
Result<R, ReadError> read_record(const Json& value) {
  R record{};
  if (auto err = read_record_into(value, record)) return make_unexpected(ReadError{std::move(*err), {}});
  return record;
}
// The same from a value given up: members holding JSON take theirs over
// instead of copying it; what is left of `value` is not to be used.
template <class R>
Result<R, ReadError> read_record(Json&& value) {
  R record{};
  if (auto err = detail::read_record_fields(value, record)) return make_unexpected(ReadError{std::move(*err), {}});
  return record;
}

// Reads a record straight from JSON text: the text holds that one value and
// nothing after it but white space. Every error carries its position.
template <class R>
Result<R, ReadError> read_record_from_text(std::string_view text) {
  TextReader reader(text);
  R record{};
  if (auto err = read_record_text_into(reader, record)) return make_unexpected(std::move(*err));
  if (auto err = reader.finish()) return make_unexpected(std::move(*err));
  return record;
}

}  // namespace jtf
