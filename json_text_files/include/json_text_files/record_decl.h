#pragma once
// Declaring typed records: what a header needs to name a record's field table
// (RecordDecl, JTF_DECLARE_RECORD, FieldDesc) without the reader and writer.
// The field builders (required_field, ...) and the reading and writing
// functions are in typed_record.h, which the file that defines a table, reads
// or writes records includes.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json_text_files/json_fwd.h"
#include "json_text_files/read_error.h"

namespace jtf {

class TextReader;

// Specialise for every record type: `name` and `fields()` (declared order).
template <class R>
struct RecordDecl;

// Declares the RecordDecl of NAMESPACE::TYPE, named "TYPE", whose fields()
// is defined in a source file. Used at global scope.
#define JTF_DECLARE_RECORD(NAMESPACE, TYPE)                              \
  template <>                                                            \
  struct jtf::RecordDecl<NAMESPACE::TYPE> {                              \
    static constexpr std::string_view name = #TYPE;                      \
    static const std::vector<jtf::FieldDesc<NAMESPACE::TYPE>>& fields(); \
  }

template <class T, class = void>
struct HasRecordDecl : std::false_type {};
template <class T>
struct HasRecordDecl<T, std::void_t<decltype(RecordDecl<T>::name)>> : std::true_type {};

enum class Presence {
  Required,   // absent: "missing field `key`"
  Defaulted,  // absent: takes its default, in both forms
  Optional,   // absent in the object form: none; positional form: like Required
};

class PrettyJsonWriter;

namespace detail {
// The default value of a defaulted field, of the member's type, held without
// naming that type; the field's functions, made for the type, read it back.
class FieldDefault {
 public:
  FieldDefault() = default;
  template <class T>
  FieldDefault(std::in_place_type_t<T>, T value)
      : value_(new T(std::move(value))), copy_(&copy_of<T>), destroy_(&destroy<T>) {}
  FieldDefault(const FieldDefault& other)
      : value_(other.value_ ? other.copy_(other.value_) : nullptr), copy_(other.copy_), destroy_(other.destroy_) {}
  FieldDefault(FieldDefault&& other) noexcept
      : value_(std::exchange(other.value_, nullptr)), copy_(other.copy_), destroy_(other.destroy_) {}
  FieldDefault& operator=(FieldDefault other) noexcept {
    std::swap(value_, other.value_);
    std::swap(copy_, other.copy_);
    std::swap(destroy_, other.destroy_);
    return *this;
  }
  ~FieldDefault() {
    if (value_) destroy_(value_);
  }

  template <class T>
  const T& get() const {
    return *static_cast<const T*>(value_);
  }

 private:
  template <class T>
  static void* copy_of(const void* value) {
    return new T(*static_cast<const T*>(value));
  }
  template <class T>
  static void destroy(void* value) {
    delete static_cast<T*>(value);
  }

  void* value_ = nullptr;
  void* (*copy_)(const void*) = nullptr;
  void (*destroy_)(void*) = nullptr;
};
}  // namespace detail

// One field of a record: its key, its presence rule, where the member is and
// the functions that read and write it, made for the member's type by the
// field builders of typed_record.h. They are plain function pointers, each
// given the field itself, rather than closures: a program has over a thousand
// of them, and a closure type each would bring its own type information and
// load-time relocations.
template <class R>
struct FieldDesc {
  std::string_view key;
  Presence presence = Presence::Required;
  // The member pointer, converted to the one type that fits every member; the
  // functions convert it back to the member's own type.
  char R::*member = nullptr;
  // The default of a Defaulted field.
  detail::FieldDefault default_value;
  // Reads the field's value into the record; returns the error message on failure.
  std::optional<std::string> (*read)(const FieldDesc&, const Json&, R&) = nullptr;
  // The same from a value that may be moved from (read_record of an rvalue);
  // set where moving saves a copy (a member holding JSON), else `read` serves.
  std::optional<std::string> (*take)(const FieldDesc&, Json&, R&) = nullptr;
  // Gives an absent field its default (Defaulted) or none (Optional).
  void (*apply_default)(const FieldDesc&, R&) = nullptr;
  // Reads the field's value straight from JSON text (read_record_from_text).
  std::optional<ReadError> (*read_text)(const FieldDesc&, TextReader&, R&) = nullptr;
  // Whether the field is written; unset: always.
  bool (*written)(const FieldDesc&, const R&) = nullptr;
  // Its value as JSON, copied or moved out of the record.
  Json (*to_json)(const FieldDesc&, const R&) = nullptr;
  Json (*move_to_json)(const FieldDesc&, R&) = nullptr;
  // Its value as pretty text.
  void (*write_text)(const FieldDesc&, const R&, PrettyJsonWriter&) = nullptr;
};

}  // namespace jtf
