#pragma once
// The failure value of every tool handler and of the dispatcher.

#include <string>
#include <utility>

#include "json_text_files/result.h"

namespace kesto {

enum class ToolErrorKind { InvalidInput, Io, NotFound, UnknownCommand };

struct ToolError {
  ToolErrorKind kind = ToolErrorKind::InvalidInput;
  std::string message;

  // The display text is the message alone, whatever the kind.
  const std::string& display() const { return message; }

  static ToolError invalid_input(std::string message) { return {ToolErrorKind::InvalidInput, std::move(message)}; }
  static ToolError io(std::string message) { return {ToolErrorKind::Io, std::move(message)}; }
  static ToolError not_found(std::string message) { return {ToolErrorKind::NotFound, std::move(message)}; }
  static ToolError unknown_command(std::string message) {
    return {ToolErrorKind::UnknownCommand, std::move(message)};
  }
};

template <class T>
using ToolResult = jtf::Result<T, ToolError>;

// `return tool_error(ToolError::io(...));` from a function returning ToolResult<T>.
inline jtf::Unexpected<ToolError> tool_error(ToolError error) { return {std::move(error)}; }

}  // namespace kesto
