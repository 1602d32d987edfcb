/*
 * Converts between jtf::Json values and the boundary's C QvJson records in both directions, and
 * frees those records. json_to_abi builds a malloc'd tree recursively, with make_entry producing
 * each object member, while json_from_abi and object_from_entries copy a received tree into Json
 * without changing it. take_json joins that copy with free_json. Every free resets what it freed,
 * to null for a value or to the empty placeholder list for an entry or row list, so a second free
 * finds nothing to release.
 */
#include "abi/abi_json.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "json_text_files/json.h"

namespace qvabi {

using jtf::Json;

namespace {

// Only the kind tags are set; the number's bits stay zero until the caller fills the field that
// matches the tag.
QvJson number_json(std::uint64_t kind) {
  QvJson out{};
  out.kind = QV_JSON_NUMBER;
  out.as.number.kind = kind;
  return out;
}

// Frees a value when leaving the scope, so that a failed conversion still
// releases what it received or made.
struct FreeOnExit {
  // A reference, so the destructor frees whatever the variable holds at scope exit, on a throw
  // too; moving the variable out and leaving null behind first makes the destructor free nothing.
  QvJson& value;
  ~FreeOnExit() { free_json(value); }
};

}  // namespace

QvJson json_to_abi(const Json& value) {
  QvJson out{};
  switch (value.type()) {
    // Both leave the zero-initialised record, the same one null_json returns.
    case Json::value_t::null:
    case Json::value_t::discarded:
      break;
    case Json::value_t::boolean:
      out.kind = QV_JSON_BOOL;
      out.boolean = value.get<bool>() ? 1 : 0;
      break;
    case Json::value_t::number_unsigned:
      out = number_json(QV_NUMBER_UNSIGNED);
      out.as.number.bits.u = value.get<std::uint64_t>();
      break;
    case Json::value_t::number_integer: {
      const auto integer = value.get<std::int64_t>();
      // Non-negative integers share the unsigned tag, so 5 gives {UNSIGNED, u=5} whichever Json
      // integer type held it; only -3 and below take NEGATIVE, with bits.i = -3.
      if (integer >= 0) {
        out = number_json(QV_NUMBER_UNSIGNED);
        out.as.number.bits.u = static_cast<std::uint64_t>(integer);
      } else {
        out = number_json(QV_NUMBER_NEGATIVE);
        out.as.number.bits.i = integer;
      }
      break;
    }
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      // The boundary carries finite numbers only; JSON text has no other kind.
      if (std::isfinite(number)) {
        out = number_json(QV_NUMBER_FLOAT);
        out.as.number.bits.f = number;
      }
      break;
    }
    case Json::value_t::string:
      out.kind = QV_JSON_STRING;
      out.as.string = make_owned_text(value.get_ref<const std::string&>());
      break;
    // Binary values have no boundary form and also become null.
    case Json::value_t::binary:
      break;
    case Json::value_t::array: {
      // The list counts what is made so far, so that a failure frees that much.
      QvJson list{};
      list.kind = QV_JSON_ARRAY;
      // The array has size() slots and len starts at 0; for size 0 allocate_list gives the
      // placeholder, which free_list_array does not free.
      list.as.array = QvJsonList{value.size(), allocate_list<QvJson>(value.size()), 0};
      const FreeOnExit release{list};
      // Since C++17 the right side of an assignment runs before the left, so len grows only after
      // an element converts; a throw leaves len counting finished elements only, and the guard
      // frees exactly those and the array.
      for (const auto& element : value) list.as.array.ptr[list.as.array.len++] = json_to_abi(element);
      // On success list becomes null, so the guard's destructor frees nothing.
      out = std::exchange(list, null_json());
      break;
    }
    case Json::value_t::object: {
      QvJson map{};
      map.kind = QV_JSON_OBJECT;
      map.as.object = QvEntryList{value.size(), allocate_list<QvEntry>(value.size()), 0};
      const FreeOnExit release{map};
      // Members are stored in the order items() walks the object.
      for (const auto& [key, element] : value.items()) map.as.object.ptr[map.as.object.len++] = make_entry(key, element);
      out = std::exchange(map, null_json());
      break;
    }
  }
  return out;
}

// The key is copied first; if the value's conversion throws, the key is freed before rethrowing,
// so a caller's guard, which counts only finished entries, leaks nothing.
QvEntry make_entry(std::string_view key, const Json& value) {
  QvEntry entry{};
  entry.key = make_owned_text(key);
  try {
    entry.value = json_to_abi(value);
  } catch (...) {
    free_owned_text(entry.key);
    throw;
  }
  return entry;
}

// The first len entries are read in array order; the list itself is neither changed nor freed.
Json object_from_entries(const QvEntryList& entries) {
  Json object = Json::object();
  for (std::size_t i = 0; i < entries.len; ++i) {
    object[std::string(view(entries.ptr[i].key))] = json_from_abi(entries.ptr[i].value);
  }
  return object;
}

Json json_from_abi(const QvJson& value) {
  switch (value.kind) {
    case QV_JSON_BOOL:
      // Any nonzero byte reads as true.
      return Json(value.boolean != 0);
    case QV_JSON_NUMBER:
      switch (value.as.number.kind) {
        case QV_NUMBER_UNSIGNED:
          return Json(value.as.number.bits.u);
        case QV_NUMBER_NEGATIVE:
          return Json(value.as.number.bits.i);
        case QV_NUMBER_FLOAT:
          return Json(value.as.number.bits.f);
        // An unknown number tag, like an unknown kind below, comes back as null Json.
        default:
          return Json();
      }
    case QV_JSON_STRING:
      return Json(std::string(view(value.as.string)));
    case QV_JSON_ARRAY: {
      Json array = Json::array();
      auto& items = array.get_ref<Json::array_t&>();
      items.reserve(value.as.array.len);
      for (std::size_t i = 0; i < value.as.array.len; ++i) items.push_back(json_from_abi(value.as.array.ptr[i]));
      return array;
    }
    case QV_JSON_OBJECT:
      return object_from_entries(value.as.object);
    default:
      return Json();
  }
}

Json take_json(QvJson& value) {
  // The returned Json is built before the guard's destructor runs, and the guard also frees value
  // if the copy throws.
  FreeOnExit release{value};
  return json_from_abi(value);
}

void free_entries(QvEntryList& entries) noexcept {
  for (std::size_t i = 0; i < entries.len; ++i) {
    free_owned_text(entries.ptr[i].key);
    free_json(entries.ptr[i].value);
  }
  // Only the first len entries held values, but the array is freed by its capacity.
  free_list_array(entries.capacity, entries.ptr);
  entries = QvEntryList{0, static_cast<QvEntry*>(QV_LIST_PLACEHOLDER), 0};
}

void free_json(QvJson& value) noexcept {
  switch (value.kind) {
    case QV_JSON_STRING:
      free_owned_text(value.as.string);
      break;
    case QV_JSON_ARRAY:
      for (std::size_t i = 0; i < value.as.array.len; ++i) free_json(value.as.array.ptr[i]);
      free_list_array(value.as.array.capacity, value.as.array.ptr);
      break;
    case QV_JSON_OBJECT:
      free_entries(value.as.object);
      break;
    default:
      break;
  }
  // Whatever the kind, value ends as null.
  value = null_json();
}

void free_row_list(QvRowList& rows) noexcept {
  for (std::size_t i = 0; i < rows.len; ++i) free_entries(rows.ptr[i].entries);
  free_list_array(rows.capacity, rows.ptr);
  rows = QvRowList{0, static_cast<QvRow*>(QV_LIST_PLACEHOLDER), 0};
}

}  // namespace qvabi
