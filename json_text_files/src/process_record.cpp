// How a copy of this library finds the process record (see
// json_text_files/process_record.h), or takes its own, and keeps the record's
// lock usable in a forked child.

#include "json_text_files/process_record.h"

#include <elf.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "process_record_layout.h"

namespace jtf::process {

namespace {

// This build's version of the record. A test build makes the next one (one
// field appended below) to check that two versions in one process share one
// record; only this file is built again for it. A macro, since the note that
// leads to the record spells it out in assembly.
#if defined(JTF_PROCESS_RECORD_NEXT_VERSION)
#define JTF_PROCESS_RECORD_VERSION 2
#else
#define JTF_PROCESS_RECORD_VERSION 1
#endif
constexpr std::uint32_t kRecordVersion = JTF_PROCESS_RECORD_VERSION;

// This build's record: the frozen prefix, then what its version appends.
struct OwnRecord {
  Record prefix;
#if defined(JTF_PROCESS_RECORD_NEXT_VERSION)
  // What the next version would add; nothing reads it. Its copies must share
  // the record with this version's whichever of the two takes it.
  std::uint64_t appended = 0;
#endif
};
[[gnu::used]] constinit OwnRecord own_record asm("jtf_process_own_record"){{kRecordVersion, sizeof(OwnRecord)}};
static_assert(offsetof(OwnRecord, prefix) == 0, "the note leads to the prefix");

// The note that leads other copies to the record. Why a note and not a
// symbol: the library exports nothing but its entry points, and a symbol
// that two copies both exported would be bound to one of them by the dynamic
// linker (or to neither, loaded RTLD_LOCAL), while a static program has no
// dynamic symbols at all. Notes sit in a PT_NOTE segment of every loaded
// file, the program's included, where dl_iterate_phdr shows them without any
// symbol. The description holds the record's distance from the description's
// third word, which the linker fills in, so that it is right wherever the
// file is loaded.
#define JTF_NOTE_NAME "JTF"
#define JTF_NOTE_TYPE 0x4a540001
#define JTF_TEXT(x) JTF_TEXT_OF(x)
#define JTF_TEXT_OF(x) #x

constexpr std::string_view kNoteName{JTF_NOTE_NAME, sizeof JTF_NOTE_NAME};  // with its terminating NUL
constexpr ElfW(Word) kNoteType = JTF_NOTE_TYPE;
struct NoteDescription {
  std::uint32_t version;  // the record's, at the time it was built
  std::uint32_t reserved;
  std::int64_t record_from_here;  // the record's address less this field's
};

asm(".pushsection .note.jtf.process-record, \"a\", @note\n"
    "  .balign 4\n"
    "  .long 4\n"                                                // n_namesz: "JTF" and its NUL
    "  .long 16\n"                                               // n_descsz: sizeof(NoteDescription)
    "  .long " JTF_TEXT(JTF_NOTE_TYPE) "\n"                      // n_type
    "  .asciz \"" JTF_NOTE_NAME "\"\n"                           // the name
    "  .long " JTF_TEXT(JTF_PROCESS_RECORD_VERSION) "\n"         // version
    "  .long 0\n"                                                // reserved
    "  .quad jtf_process_own_record - .\n"                       // record_from_here
    ".popsection\n");
static_assert(kNoteName.size() == 4 && sizeof(NoteDescription) == 16 &&
                  offsetof(NoteDescription, record_from_here) == 8,
              "the sizes and offsets the note above spells out");

std::atomic<Record*> g_record{nullptr};
std::atomic<KeepLoaded> g_keep_loaded{nullptr};

// Calls `visit` with the description of each of our notes in a loaded file.
template <class Visit>
void for_each_note(const dl_phdr_info& object, Visit visit) {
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
        visit(notes + description);
      }
      at = description + padded(header.n_descsz);
    }
  }
}

// The records that the notes of a loaded file lead to, of any version from
// the first on whose size covers the prefix.
template <class Visit>
void for_each_record(const dl_phdr_info& object, Visit visit) {
  for_each_note(object, [&](const char* description) {
    NoteDescription found;
    std::memcpy(&found, description, sizeof found);
    if (found.version < kFirstRecordVersion) return;
    const char* field = description + offsetof(NoteDescription, record_from_here);
    auto* record = reinterpret_cast<Record*>(const_cast<char*>(field) + found.record_from_here);
    if (record->version >= kFirstRecordVersion && record->size >= sizeof(Record)) visit(*record);
  });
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
  // Called from within under_loader_lock's own walk: glibc's lock on the
  // list of loaded files is recursive, so the same thread walks it again.
  ::dl_iterate_phdr(
      +[](dl_phdr_info* object, std::size_t, void* data) {
        auto& walk = *static_cast<Walk*>(data);
        for_each_record(*object, [&](Record& record) {
          // The program itself is listed with an empty name.
          if (&record == &own_record.prefix && object->dlpi_name != nullptr && object->dlpi_name[0] == '\0') {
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
  make_ready(own_record.prefix);
  own_record.prefix.adopted.store(1, std::memory_order_release);
  found = &own_record.prefix;
  return Search::found;
}

// A child forked while another thread held the record's lock would find it
// taken for good, and wait at its first write. As the C library does for its
// own locks: the lock is taken before the fork and let go after it in the
// parent, and made anew in the child. Only for this copy's own record, in use:
// another copy's record is reset by that copy. The C library runs these with
// its own fork lock held, so one fork at a time sees `held_over_fork`.
bool held_over_fork = false;

void before_fork() {
  held_over_fork = g_record.load(std::memory_order_acquire) == &own_record.prefix;
  if (held_over_fork) ::pthread_mutex_lock(&own_record.prefix.lock);
}
void after_fork_in_parent() {
  if (held_over_fork) ::pthread_mutex_unlock(&own_record.prefix.lock);
}
void after_fork_in_child() {
  if (held_over_fork) ::pthread_mutex_init(&own_record.prefix.lock, nullptr);
}

// Registered before this copy's record can serve anyone; the C library drops
// the registration when the copy is unloaded.
void register_fork_handlers() {
  static std::atomic<bool> registered{false};
  if (registered.exchange(true, std::memory_order_acq_rel)) return;
  ::pthread_atfork(&before_fork, &after_fork_in_parent, &after_fork_in_child);
}

}  // namespace

void set_keep_loaded(KeepLoaded keep_loaded) { g_keep_loaded.store(keep_loaded, std::memory_order_release); }

Record& record() {
  if (Record* known = g_record.load(std::memory_order_acquire)) return *known;
  register_fork_handlers();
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
    under_loader_lock([] { make_ready(own_record.prefix); });
    g_record.store(&own_record.prefix, std::memory_order_release);
    return own_record.prefix;
  }
}

bool lies_in_a_copy(const void* code) {
  struct Search {
    ElfW(Addr) address;
    bool found = false;
  } search{reinterpret_cast<ElfW(Addr)>(code)};
  ::dl_iterate_phdr(
      +[](dl_phdr_info* object, std::size_t, void* data) {
        auto& search = *static_cast<Search*>(data);
        bool holds = false;
        for (ElfW(Half) n = 0; n < object->dlpi_phnum && !holds; ++n) {
          const ElfW(Phdr)& segment = object->dlpi_phdr[n];
          const ElfW(Addr) start = object->dlpi_addr + segment.p_vaddr;
          holds = segment.p_type == PT_LOAD && search.address >= start && search.address - start < segment.p_memsz;
        }
        if (!holds) return 0;
        for_each_note(*object, [&](const char*) { search.found = true; });
        return 1;
      },
      &search);
  return search.found;
}

}  // namespace jtf::process
