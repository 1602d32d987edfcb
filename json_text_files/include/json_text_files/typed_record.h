#pragma once
// Typed record reading: one table-driven rule set for every record read from
// JSON. A record type declares its fields once (a specialisation of RecordDecl);
// the reader accepts the object form (keys visited in byte order, unknown keys
// skipped, missing fields reported afterwards in declared order) and the
// positional array form (fields in declared order). A field of optional kind
// whose key is absent reads as none, also when declared with required_field.
//
// Declaring a record:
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

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// ---- field declarations --------------------------------------------------------

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// A field without a default. One of optional kind still reads as none when its
// key is absent in the object form (it is only required in the positional form).
template <class R, class T>
FieldDesc<R> required_field(std::string_view key, T R::*member) {
  std::function<void(R&)> absent = nullptr;
  if constexpr (detail::IsOptional<T>::value) absent = [member](R& r) { (r.*member).reset(); };
  return FieldDesc<R>{key, detail::IsOptional<T>::value ? Presence::Optional : Presence::Required,
                      [member](const Json& v, R& r) { return ValueKind<T>::read(v, r.*member); },
                      std::move(absent),
                      [member](TextReader& reader, R& r) { return detail::read_text_value<T>(reader, r.*member); }};
}

template <class R, class T, class D>
FieldDesc<R> defaulted_field(std::string_view key, T R::*member, D default_value) {
  return FieldDesc<R>{key, Presence::Defaulted,
                      [member](const Json& v, R& r) { return ValueKind<T>::read(v, r.*member); },
                      [member, default_value](R& r) { r.*member = T(default_value); },
                      [member](TextReader& reader, R& r) { return detail::read_text_value<T>(reader, r.*member); }};
}

template <class R, class T>
FieldDesc<R> optional_field(std::string_view key, std::optional<T> R::*member) {
  return FieldDesc<R>{
      key, Presence::Optional,
      [member](const Json& v, R& r) { return ValueKind<std::optional<T>>::read(v, r.*member); },
      [member](R& r) { (r.*member).reset(); },
      [member](TextReader& reader, R& r) { return detail::read_text_value<std::optional<T>>(reader, r.*member); }};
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
  if (field.read_text) return field.read_text(reader, out);
  // A field declared without a text reader: build its value, then read that.
  Json value;
  if (auto err = reader.read_any(value)) return err;
  if (auto message = field.read(value, out)) return reader.error(std::move(*message));
  return std::nullopt;
}
}  // namespace detail

template <class R>
std::optional<std::string> read_record_into(const Json& value, R& out) {
  const auto& fields = RecordDecl<R>::fields();
  const std::string_view type_name = RecordDecl<R>::name;
  if (value.is_object()) {
    std::vector<bool> met(fields.size(), false);
    for (const auto& [key, element] : value.items()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key) continue;
        if (met[i]) return detail::duplicate_field_message(key);
        if (auto err = fields[i].read(element, out)) return err;
        met[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (met[i]) continue;
      if (fields[i].presence == Presence::Required) return detail::missing_field_message(fields[i].key);
      fields[i].apply_default(out);
    }
    return std::nullopt;
  }
  if (value.is_array()) {
    const std::size_t count = value.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < count) {
        if (auto err = fields[i].read(value[i], out)) return err;
      } else if (fields[i].presence == Presence::Defaulted) {
        fields[i].apply_default(out);
      } else {
        return detail::invalid_length_message(i, type_name, fields.size());
      }
    }
    if (count > fields.size()) return detail::fewer_elements_message(count);
    return std::nullopt;
  }
  return invalid_type_message(value, "struct " + std::string(type_name));
}

// The text form of read_record_into: the record starts at the reader's position.
template <class R>
std::optional<ReadError> read_record_text_into(TextReader& reader, R& out) {
  const auto& fields = RecordDecl<R>::fields();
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
          fields[i].apply_default(out);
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
        fields[i].apply_default(out);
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
