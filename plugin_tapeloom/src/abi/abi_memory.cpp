#include "abi/abi_memory.h"

#include <link.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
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

void give_back_reserve();

namespace {

// Only address space and commit charge: its pages are never touched. Taken
// from the system rather than from malloc, so that giving it back leaves
// malloc's settings (its mmap threshold) as the host had them. A call that
// starts with less memory left than that takes what it can get.
constexpr std::size_t kLargestReserve = std::size_t{32} << 20;
constexpr std::size_t kSmallestReserve = std::size_t{1} << 20;

// What a loaded copy of this library keeps of the handler. A host may load
// the library more than once (from two folders): each copy has its own
// handler and its own record, and the copies of one file find each other's
// records at the same place in them.
struct HandlerRecord {
  int calls_holding_handler = 0;
  // The handler this copy's stands on: the host's, or that of another copy
  // whose calls still hold it. Read without the lock by failed allocations.
  std::atomic<std::new_handler> beneath{nullptr};
};
HandlerRecord this_copy;

// The innermost scope of this thread's call, if it is in one.
thread_local OutOfMemoryScope* current_scope = nullptr;

// Runs `change` once, holding the dynamic loader's lock on its list of
// libraries. Every copy of this library changes the handler under it, so the
// copies take turns, and no copy leaves the list meanwhile.
template <class Change>
void under_loader_lock(Change change) {
  ::dl_iterate_phdr(
      +[](dl_phdr_info*, std::size_t, void* data) {
        (*static_cast<Change*>(data))();
        return 1;
      },
      &change);
}

bool maps(const dl_phdr_info& object, const void* address) {
  const auto at = reinterpret_cast<ElfW(Addr)>(address);
  for (ElfW(Half) n = 0; n < object.dlpi_phnum; ++n) {
    const ElfW(Phdr)& segment = object.dlpi_phdr[n];
    const ElfW(Addr) start = object.dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && at >= start && at - start < segment.p_memsz) return true;
  }
  return false;
}

// The GNU build ID of a loaded library's file, empty when it has none.
std::string_view build_id(const dl_phdr_info& object) {
  for (ElfW(Half) n = 0; n < object.dlpi_phnum; ++n) {
    const ElfW(Phdr)& segment = object.dlpi_phdr[n];
    if (segment.p_type != PT_NOTE) continue;
    const std::size_t align = segment.p_align == 8 ? 8 : 4;
    const auto padded = [align](std::size_t size) { return (size + align - 1) / align * align; };
    const char* notes = reinterpret_cast<const char*>(object.dlpi_addr + segment.p_vaddr);
    const std::size_t size = segment.p_memsz;
    for (std::size_t at = 0; at + sizeof(ElfW(Nhdr)) <= size;) {
      ElfW(Nhdr) header;
      std::memcpy(&header, notes + at, sizeof header);
      const std::size_t description = at + sizeof header + padded(header.n_namesz);
      if (description > size || size - description < header.n_descsz) break;
      if (header.n_type == NT_GNU_BUILD_ID && std::string_view(notes + at + sizeof header, header.n_namesz) ==
                                                  std::string_view("GNU", 4)) {
        return std::string_view(notes + description, header.n_descsz);
      }
      at = description + padded(header.n_descsz);
    }
  }
  return {};
}

// Calls `visit(record)` for every other loaded copy of this library: the
// same file (by its build ID) loaded again, whose record lies at the same
// offset from where it is loaded as ours does. Under the loader's lock only.
template <class Visit>
void for_each_other_copy(Visit visit) {
  struct Search {
    ElfW(Addr) base = 0;
    std::string_view id;
    Visit& visit;
  } search{0, {}, visit};
  ::dl_iterate_phdr(
      +[](dl_phdr_info* object, std::size_t, void* data) {
        auto& found = *static_cast<Search*>(data);
        if (!maps(*object, &this_copy)) return 0;
        found.base = object->dlpi_addr;
        found.id = build_id(*object);
        return 1;
      },
      &search);
  if (search.id.empty()) return;
  ::dl_iterate_phdr(
      +[](dl_phdr_info* object, std::size_t, void* data) {
        auto& found = *static_cast<Search*>(data);
        if (object->dlpi_addr == found.base || build_id(*object) != found.id) return 0;
        const ElfW(Addr) offset = reinterpret_cast<ElfW(Addr)>(&this_copy) - found.base;
        found.visit(*reinterpret_cast<HandlerRecord*>(object->dlpi_addr + offset));
        return 0;
      },
      &search);
}

// Takes this copy's handler out of the process and out of every other
// copy's record, so that nothing points at it once the copy is unloaded.
// Under the loader's lock only.
void let_go_of_handler() {
  const std::new_handler beneath = this_copy.beneath.load();
  for_each_other_copy([&](HandlerRecord& record) {
    if (record.beneath.load() == &give_back_reserve) record.beneath.store(beneath);
  });
  // Should the host have set a handler of its own meanwhile, it stays.
  if (std::get_new_handler() == &give_back_reserve) std::set_new_handler(beneath);
}

// A copy that is unloaded lets go of its handler, should the host have put
// it back after the copy's calls ended.
struct LetGoAtUnload {
  ~LetGoAtUnload() { under_loader_lock(&let_go_of_handler); }
} let_go_at_unload;

}  // namespace

// A failed allocation outside unwinding gives the reserve back and fails; one
// during an unwinding whose failure did not come through here (a block taken
// straight from malloc) gives it back and is tried again.
void give_back_reserve() {
  OutOfMemoryScope* scope = current_scope;
  if (scope == nullptr) {
    // A thread of the host's, one the call started, or one in another copy's
    // call: as if we were not here.
    const std::new_handler handler = this_copy.beneath.load();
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
  under_loader_lock([] {
    if (this_copy.calls_holding_handler++ > 0) return;
    // Our own handler, put back by the host after our calls ended, still
    // stands on what it stood on then.
    if (const std::new_handler before = std::set_new_handler(&give_back_reserve); before != &give_back_reserve) {
      this_copy.beneath.store(before);
    }
  });
}

OutOfMemoryScope::~OutOfMemoryScope() {
  give_back();
  current_scope = outer_;
  under_loader_lock([] {
    if (--this_copy.calls_holding_handler == 0) let_go_of_handler();
  });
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
