#pragma once
// Owned texts, lists, errors, statuses and results of the plug-in boundary on
// the C++ side. Everything handed over is malloc'd here and every free of a
// received record goes through here, so plug-in and host agree on ownership.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json_text_files/call_scope.h"
#include "quorvanel_abi.h"

namespace qvabi {

// A plug-in error as C++ code handles it; crosses the boundary as a QvError.
struct PluginError {
  std::uint64_t kind = QV_ERROR_OTHER;
  std::string message;
};

// malloc with operator new's contract: when memory runs out it asks the
// new-handler until that gives up, then throws std::bad_alloc.
void* checked_malloc(std::size_t bytes);

// For the length of one call from the host: a reserve of memory that the
// first failed allocation gives back, so that the call returns its
// out-of-memory error instead of ending the whole host in std::terminate
// (see json_text_files/call_scope.h).
using OutOfMemoryScope = jtf::process::ReservedCall;

// A malloc'd array of `count` elements, or the list placeholder for 0.
template <class T>
T* allocate_list(std::size_t count) {
  if (count == 0) return static_cast<T*>(QV_LIST_PLACEHOLDER);
  return static_cast<T*>(checked_malloc(count * sizeof(T)));
}
// Frees a list's array (not its elements) when it owns one.
void free_list_array(std::size_t capacity, void* pointer) noexcept;

QvOwnedText make_owned_text(std::string_view text);
inline QvOwnedText empty_owned_text() noexcept { return QvOwnedText{0, QV_TEXT_PLACEHOLDER, 0}; }
// Frees the bytes and leaves the empty text behind.
void free_owned_text(QvOwnedText& text) noexcept;
// Copies the bytes out, then frees them.
std::string take_text(QvOwnedText& text);

inline std::string_view view(const QvOwnedText& text) noexcept {
  return text.len == 0 ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(text.ptr), text.len);
}
inline std::string_view view(QvStr text) noexcept {
  return text.len == 0 ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(text.ptr), text.len);
}
// Lends a text for one call; the bytes stay the caller's.
inline QvStr borrow(std::string_view text) noexcept {
  return text.empty() ? QvStr{QV_TEXT_PLACEHOLDER, 0}
                      : QvStr{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

QvError make_error(const PluginError& error);
PluginError take_error(QvError& error);
void free_error(QvError& error) noexcept;

QvStatus status_ok() noexcept;
QvStatus status_error(const PluginError& error);
inline bool is_ok(const QvStatus& status) noexcept { return status.code == QV_STATUS_OK; }
// The error of a failed status; its message is taken over and freed.
PluginError take_status_error(QvStatus& status);

QvResult result_error(const PluginError& error);
// The error {9, "out of memory"}; its message is left empty should even that
// text find no memory.
QvResult result_out_of_memory() noexcept;
QvStatus status_out_of_memory() noexcept;
QvResult result_value(const QvJson& value) noexcept;

}  // namespace qvabi
