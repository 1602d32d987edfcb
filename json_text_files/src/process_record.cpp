// The record shared by the copies of this library in one process, how a copy
// finds it, and the new-handler of a host's calls that it keeps.

#include "process_record.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

namespace jtf::process {

namespace {

// This copy's record, and the note that leads other copies to it: the
// note's description holds the record's distance from the note itself, which
// the linker fills in, so that it is right wherever the file is loaded.
[[gnu::used]] Record own_record asm("jtf_process_own_record");

constexpr std::string_view kNoteName{"JTF", 4};  // with its terminating NUL
constexpr ElfW(Word) kNoteType = 0x4a540001;
struct NoteDescription {
  std::uint32_t version;
  std::uint32_t reserved;
  std::int64_t record_from_here;
};

asm(R"(
  .pushsection .note.jtf.process-record, "a", @note
  .balign 4
  .long 4
  .long 16
  .long 0x4a540001
  .asciz "JTF"
  .long 1
  .long 0
  .quad jtf_process_own_record - .
  .popsection
)");
static_assert(kRecordVersion == 1 && sizeof(NoteDescription) == 16, "the note above spells them out");

std::atomic<Record*> g_record{nullptr};
std::atomic<KeepLoaded> g_keep_loaded{nullptr};

// The records that the notes of a loaded file lead to.
template <class Visit>
void for_each_record(const dl_phdr_info& object, Visit visit) {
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
      if (header.n_type == kNoteType && header.n_descsz >= sizeof(NoteDescription) &&
          std::string_view(notes + at + sizeof header, header.n_namesz) == kNoteName) {
        NoteDescription found;
        std::memcpy(&found, notes + description, sizeof found);
        if (found.version == kRecordVersion) {
          const char* field = notes + description + offsetof(NoteDescription, record_from_here);
          auto* record = reinterpret_cast<Record*>(const_cast<char*>(field) + found.record_from_here);
          if (record->version == kRecordVersion && record->size == sizeof(Record)) visit(*record);
        }
      }
      at = description + padded(header.n_descsz);
    }
  }
}

// Runs `body` once, holding the dynamic loader's lock on its list of files:
// every copy looks for and takes a record under it, so that the process
// never has two, and no file leaves the list meanwhile.
template <class Body>
void under_loader_lock(Body body) {
  ::dl_iterate_phdr(
      +[](dl_phdr_info*, std::size_t, void* data) {
        (*static_cast<Body*>(data))();
        return 1;
      },
      &body);
}

void give_back_reserve();

// Sets what the record of this copy needs before it serves anyone.
void make_ready(Record& own) {
  if (own.ready != 0) return;
  own.signal_handler = &on_termination_signal;
  own.call_handler = &give_back_reserve;
  own.current_call_made = ::pthread_key_create(&own.current_call, nullptr) == 0 ? 1 : 0;
  own.ready = 1;
}

enum class Search { found, keep_loaded_first };

// Under the loader's lock: the record a copy took for the process, else ours
// when this copy cannot be unloaded (it is the program's own, or is kept
// loaded). `found` is set on Search::found.
Search find_or_take(bool kept_loaded, Record*& found) {
  struct Walk {
    Record* adopted = nullptr;
    bool own_in_program = false;
  } walk;
  ::dl_iterate_phdr(
      +[](dl_phdr_info* object, std::size_t, void* data) {
        auto& walk = *static_cast<Walk*>(data);
        for_each_record(*object, [&](Record& record) {
          // The program itself is listed with an empty name.
          if (&record == &own_record && object->dlpi_name != nullptr && object->dlpi_name[0] == '\0') {
            walk.own_in_program = true;
          }
          if (walk.adopted == nullptr && record.adopted.load(std::memory_order_acquire) != 0) walk.adopted = &record;
        });
        return walk.adopted != nullptr ? 1 : 0;
      },
      &walk);
  if (walk.adopted != nullptr) {
    found = walk.adopted;
    return Search::found;
  }
  if (!walk.own_in_program && !kept_loaded) return Search::keep_loaded_first;
  make_ready(own_record);
  own_record.adopted.store(1, std::memory_order_release);
  found = &own_record;
  return Search::found;
}

}  // namespace

void set_keep_loaded(KeepLoaded keep_loaded) { g_keep_loaded.store(keep_loaded, std::memory_order_release); }

Record& record() {
  if (Record* known = g_record.load(std::memory_order_acquire)) return *known;
  bool kept_loaded = false;
  for (;;) {
    Record* found = nullptr;
    Search outcome = Search::found;
    under_loader_lock([&] { outcome = find_or_take(kept_loaded, found); });
    if (outcome == Search::found) {
      g_record.store(found, std::memory_order_release);
      return *found;
    }
    // Not under the loader's lock: keeping a file loaded takes the loader's
    // other lock, which another thread's dlopen holds while it waits for this one.
    const KeepLoaded keep_loaded = g_keep_loaded.load(std::memory_order_acquire);
    if (keep_loaded != nullptr && keep_loaded()) {
      kept_loaded = true;
      continue;
    }
    // A copy that may be unloaded keeps its record to itself, which another
    // copy never finds, rather than let the process depend on it.
    under_loader_lock([] { make_ready(own_record); });
    g_record.store(&own_record, std::memory_order_release);
    return own_record;
  }
}

namespace {

CallScope* current_call(const Record& shared) {
  if (shared.current_call_made == 0) return nullptr;
  return static_cast<CallScope*>(::pthread_getspecific(shared.current_call));
}

void give_back(CallScope& scope) noexcept {
  if (scope.reserve != nullptr) ::munmap(std::exchange(scope.reserve, nullptr), scope.reserve_size);
}

// The shared new-handler. A failed allocation outside unwinding gives the
// reserve back and fails; one during an unwinding whose failure did not come
// through here (a block taken straight from malloc) gives it back and is
// tried again. Outside a call (a thread of the host's, or one a call
// started), it is as if we were not here.
void give_back_reserve() {
  Record& shared = record();
  CallScope* const innermost = current_call(shared);
  if (innermost == nullptr) {
    const std::new_handler handler = shared.beneath.load(std::memory_order_acquire);
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    return;
  }
  for (CallScope* scope = innermost; scope != nullptr; scope = scope->outer) {
    if (scope->reserve == nullptr) continue;
    give_back(*scope);
    if (std::uncaught_exceptions() > innermost->uncaught_at_entry) return;
    break;
  }
  throw std::bad_alloc();
}

}  // namespace

void enter_call(CallScope& scope) noexcept {
  Record& shared = record();
  scope.uncaught_at_entry = std::uncaught_exceptions();
  scope.outer = current_call(shared);
  if (shared.current_call_made != 0) ::pthread_setspecific(shared.current_call, &scope);
  locked(shared, [&] {
    const pid_t pid = ::getpid();
    // Calls counted in the process this one was forked from are not ours.
    if (std::exchange(shared.calls_pid, pid) != pid) shared.calls = 0;
    if (shared.calls++ > 0) return;
    // The shared handler, put back by the host after the last call ended,
    // still stands on what it stood on then.
    if (const std::new_handler before = std::set_new_handler(shared.call_handler); before != shared.call_handler) {
      shared.beneath.store(before, std::memory_order_release);
    }
  });
}

void leave_call(CallScope& scope) noexcept {
  give_back(scope);
  Record& shared = record();
  if (shared.current_call_made != 0) ::pthread_setspecific(shared.current_call, scope.outer);
  locked(shared, [&] {
    if (shared.calls_pid != ::getpid() || shared.calls == 0 || --shared.calls > 0) return;
    // Should the host have set a handler of its own meanwhile, it stays.
    if (std::get_new_handler() == shared.call_handler) {
      std::set_new_handler(shared.beneath.load(std::memory_order_acquire));
    }
  });
}

}  // namespace jtf::process
