#pragma once
// Coded messages of tool results (`warnings` and `errors`).

#include <string>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/typed_record.h"

namespace kesto {

struct ToolMessage {
  std::string code;
  std::string message;
};

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, ToolMessage);
