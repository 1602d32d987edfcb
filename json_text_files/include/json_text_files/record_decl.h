#pragma once
// Declaring typed records: what a header needs to name a record's field table
// (RecordDecl, FieldDesc) without the reader. The field builders
// (required_field, ...) and the reading functions are in typed_record.h, which
// the file that defines a table or reads records includes.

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

template <class T, class = void>
struct HasRecordDecl : std::false_type {};
template <class T>
struct HasRecordDecl<T, std::void_t<decltype(RecordDecl<T>::name)>> : std::true_type {};

enum class Presence {
  Required,   // absent: "missing field `key`"
  Defaulted,  // absent: takes its default, in both forms
  Optional,   // absent in the object form: none; positional form: like Required
};

template <class R>
struct FieldDesc {
  std::string_view key;
  Presence presence = Presence::Required;
  // Reads the field's value into the record; returns the error message on failure.
  std::function<std::optional<std::string>(const Json&, R&)> read;
  // Gives an absent field its default (Defaulted) or none (Optional).
  std::function<void(R&)> apply_default;
  // Reads the field's value straight from JSON text (read_record_from_text).
  std::function<std::optional<ReadError>(TextReader&, R&)> read_text = nullptr;
};

}  // namespace jtf
