#include "abi/abi_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

namespace qvabi {

void* checked_malloc(std::size_t bytes) {
  for (;;) {
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

namespace {

// Only address space and commit charge: its pages are never touched. Taken
// from the system rather than from malloc, so that giving it back leaves
// malloc's settings (its mmap threshold) as the host had them. A call that
// starts with less memory left than that takes what it can get.
constexpr std::size_t kLargestReserve = std::size_t{32} << 20;
constexpr std::size_t kSmallestReserve = std::size_t{1} << 20;

std::mutex handler_mutex;
int calls_holding_handler = 0;
std::atomic<std::new_handler> host_handler{nullptr};
// The innermost scope of this thread's call, if it is in one.
thread_local OutOfMemoryScope* current_scope = nullptr;

}  // namespace

// A failed allocation outside unwinding gives the reserve back and fails; one
// during an unwinding whose failure did not come through here (a block taken
// straight from malloc) gives it back and is tried again.
void give_back_reserve() {
  OutOfMemoryScope* scope = current_scope;
  if (scope == nullptr) {
    // A thread of the host's, or one the call started: as if we were not here.
    const std::new_handler handler = host_handler.load();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    return;
  }
  for (; scope != nullptr; scope = scope->outer_) {
    if (scope->reserve_ == nullptr) continue;
    scope->give_back();
    if (std::uncaught_exceptions() > current_scope->uncaught_at_entry_) return;
    break;
  }
  throw std::bad_alloc();
}

OutOfMemoryScope::OutOfMemoryScope() noexcept
    : uncaught_at_entry_(std::uncaught_exceptions()), outer_(current_scope) {
  for (std::size_t size = kLargestReserve; size >= kSmallestReserve && reserve_ == nullptr; size /= 2) {
    void* reserve = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserve != MAP_FAILED) {
      reserve_ = reserve;
      reserve_size_ = size;
    }
  }
  current_scope = this;
  const std::lock_guard lock(handler_mutex);
  if (calls_holding_handler++ == 0) host_handler.store(std::set_new_handler(&give_back_reserve));
}

OutOfMemoryScope::~OutOfMemoryScope() {
  give_back();
  current_scope = outer_;
  const std::lock_guard lock(handler_mutex);
  // Should the host have set a handler of its own meanwhile, it stays.
  if (--calls_holding_handler == 0 && std::get_new_handler() == &give_back_reserve) {
    std::set_new_handler(host_handler.load());
  }
}

void OutOfMemoryScope::give_back() noexcept {
  if (reserve_ != nullptr) ::munmap(std::exchange(reserve_, nullptr), reserve_size_);
}

void free_list_array(std::size_t capacity, void* pointer) noexcept {
  if (capacity != 0) std::free(pointer);
}

QvOwnedText make_owned_text(std::string_view text) {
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
  status.payload.message = error.message;
  return status;
}

QvResult result_value(const QvJson& value) noexcept {
  QvResult result{};
  result.tag = QV_RESULT_VALUE;
  result.payload.value = value;
  return result;
}

}  // namespace qvabi
