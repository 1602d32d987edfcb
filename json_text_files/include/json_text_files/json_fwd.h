#pragma once
// The names of the JSON value types, without nlohmann's full header: enough
// for a header that only takes, returns or points at values. A file that
// builds, reads or destroys values includes json_text_files/json.h.

#include <nlohmann/json_fwd.hpp>

namespace jtf {

using Json = nlohmann::json;
// A JSON value whose objects keep their members in insertion order; for files
// whose records are written field by field in declared order.
using OrderedJson = nlohmann::ordered_json;

}  // namespace jtf
