#pragma once
// The name of the JSON value type, without nlohmann's full header: enough for
// a header that only takes, returns or points at values. A file that
// builds, reads or destroys values includes json_text_files/json.h.

#include <nlohmann/json_fwd.hpp>

namespace jtf {

using Json = nlohmann::json;

}  // namespace jtf
