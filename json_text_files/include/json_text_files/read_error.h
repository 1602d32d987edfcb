#pragma once
// The error of reading a typed record (typed_record.h, text_reader.h).

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace jtf {

struct ReadError {
  std::string message;
  // Line and column (from 1), only when the record was read from JSON text.
  std::optional<std::pair<std::size_t, std::size_t>> position;
  // The message alone, or "<message> at line L column C".
  std::string display() const;
};

}  // namespace jtf
