/*
 * Allocates and frees the boundary's owned texts, errors, statuses and results with malloc and
 * free. Allocation goes through checked_malloc, which throws std::bad_alloc; the take functions
 * copy a received text into a std::string and free it even when the copy throws. The out-of-memory
 * builders use plain malloc and never throw, so they can still report a failed allocation. Empty
 * texts and lists carry placeholders with capacity 0, and the frees release only when capacity is
 * nonzero.
 */
#include "abi/abi_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace qvabi {

void* checked_malloc(std::size_t bytes) {
  for (;;) {
    // A zero-byte request asks for 1 byte, so a null from malloc always means failure; a handler
    // that returns is assumed to have freed memory, and the loop tries again.
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void free_list_array(std::size_t capacity, void* pointer) noexcept {
  if (capacity != 0) std::free(pointer);
}

QvOwnedText make_owned_text(std::string_view text) {
  // No allocation: the placeholder with capacity 0, which free_owned_text skips.
  if (text.empty()) return empty_owned_text();
  auto* bytes = static_cast<std::uint8_t*>(checked_malloc(text.size()));
  std::memcpy(bytes, text.data(), text.size());
  return QvOwnedText{text.size(), bytes, text.size()};
}

void free_owned_text(QvOwnedText& text) noexcept {
  if (text.capacity != 0) std::free(text.ptr);
  text = empty_owned_text();
}

std::string take_text(QvOwnedText& text) {
  struct FreeOnExit {
    QvOwnedText& text;
    ~FreeOnExit() { free_owned_text(text); }
  } release{text};
  return std::string(view(text));
}

QvError make_error(const PluginError& error) { return QvError{error.kind, make_owned_text(error.message)}; }

PluginError take_error(QvError& error) {
  PluginError taken{error.kind, {}};
  taken.message = take_text(error.message);
  return taken;
}

void free_error(QvError& error) noexcept { free_owned_text(error.message); }

QvStatus status_ok() noexcept {
  QvStatus status{};
  status.code = QV_STATUS_OK;
  return status;
}

QvStatus status_error(const PluginError& error) {
  QvStatus status{};
  status.code = error.kind;
  // The status code carries the error's kind and the message travels in the payload.
  status.payload.message = make_owned_text(error.message);
  return status;
}

PluginError take_status_error(QvStatus& status) {
  PluginError taken{status.code, {}};
  taken.message = take_text(status.payload.message);
  return taken;
}

QvResult result_error(const PluginError& error) {
  QvResult result{};
  result.tag = QV_RESULT_ERROR;
  result.payload.error = make_error(error);
  return result;
}

namespace {
constexpr std::string_view kOutOfMemory = "out of memory";

QvError out_of_memory_error() noexcept {
  QvError error{QV_ERROR_OTHER, empty_owned_text()};
  // Plain malloc, not checked_malloc: a bad_alloc here would reach a noexcept function and end in
  // std::terminate.
  if (auto* bytes = static_cast<std::uint8_t*>(std::malloc(kOutOfMemory.size()))) {
    std::memcpy(bytes, kOutOfMemory.data(), kOutOfMemory.size());
    error.message = QvOwnedText{kOutOfMemory.size(), bytes, kOutOfMemory.size()};
  }
  return error;
}
}  // namespace

QvResult result_out_of_memory() noexcept {
  QvResult result{};
  result.tag = QV_RESULT_ERROR;
  result.payload.error = out_of_memory_error();
  return result;
}

QvStatus status_out_of_memory() noexcept {
  QvStatus status{};
  const QvError error = out_of_memory_error();
  status.code = error.kind;
  // The message's bytes now belong to the status; the local error is not freed.
  status.payload.message = error.message;
  return status;
}

QvResult result_value(const QvJson& value) noexcept {
  QvResult result{};
  result.tag = QV_RESULT_VALUE;
  // A shallow copy of the record: the result now owns the tree, and the caller must not free value
  // as well.
  result.payload.value = value;
  return result;
}

}  // namespace qvabi
