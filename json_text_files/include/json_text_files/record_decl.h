#pragma once
// Declaring typed records: what a header needs to name a record's field table
// (RecordDecl, JTF_DECLARE_RECORD, FieldDesc) without the reader and writer.
// The field builders (required_field, ...) and the reading and writing
// functions are in typed_record.h, which the file that defines a table, reads
// or writes records includes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

template <class R>
struct FieldDesc {
  std::string_view key;
  Presence presence = Presence::Required;
  // Reads the field's value into the record; returns the error message on failure.
  std::function<std::optional<std::string>(const Json&, R&)> read = nullptr;
  // Gives an absent field its default (Defaulted) or none (Optional).
  std::function<void(R&)> apply_default = nullptr;
  // Reads the field's value straight from JSON text (read_record_from_text).
  std::function<std::optional<ReadError>(TextReader&, R&)> read_text = nullptr;
  // Whether the field is written; unset: always.
  std::function<bool(const R&)> written = nullptr;
  // Its value as JSON, copied or moved out of the record.
  std::function<Json(const R&)> to_json = nullptr;
  std::function<Json(R&)> move_to_json = nullptr;
  // Its value as pretty text.
  std::function<void(const R&, PrettyJsonWriter&)> write_text = nullptr;
};

}  // namespace jtf
