#pragma once
// The one conversion between the boundary's C JSON values and jtf::Json,
// used by the plug-in and by our host alike.

#include <string_view>

#include "abi/abi_memory.h"
#include "json_text_files/json_fwd.h"
#include "quorvanel_abi.h"

namespace qvabi {

inline QvJson null_json() noexcept { return QvJson{}; }

// A freshly malloc'd C value; whoever receives it frees it. Objects come out
// with their keys in unsigned byte order (the order of jtf's map). Should
// memory run out, std::bad_alloc is thrown and nothing made is left behind.
QvJson json_to_abi(const jtf::Json& value);

// A copy of a received value; the value itself stays as it is.
jtf::Json json_from_abi(const QvJson& value);
// Members of a received map, whatever their order; a repeated key keeps its last value.
jtf::Json object_from_entries(const QvEntryList& entries);

// Converts a received value and frees it, on every path; leaves null behind.
jtf::Json take_json(QvJson& value);

void free_json(QvJson& value) noexcept;
void free_entries(QvEntryList& entries) noexcept;
// Each row's entries, then the row array.
void free_row_list(QvRowList& rows) noexcept;

QvEntry make_entry(std::string_view key, const jtf::Json& value);

}  // namespace qvabi
