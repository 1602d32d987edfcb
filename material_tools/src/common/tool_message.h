#pragma once
// Coded messages of tool results (`warnings` and `errors`).

#include <string>
#include <vector>

#include "json_text_files/json_fwd.h"
#include "json_text_files/record_decl.h"

namespace kesto {

struct ToolMessage {
  std::string code;
  std::string message;
};

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, ToolMessage);
