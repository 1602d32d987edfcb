// A bump arena for the nodes of documents, replacing the global allocator in
// the program: the blocks carved from it while a document is built live until
// the document is retired or the program exits, and nothing is freed one by
// one. Its plain twin is malloc, the default allocator, which serves every
// other block here (outside document building, and blocks over 4 KiB), every
// block of the plug-in, and every block of the program built without this
// file (KESTO_DOCUMENT_ARENA=OFF; the test build makes that twin beside the
// program, and a test runs every tool through both and compares).
//
// A large template's document is millions of small nodes (map entries,
// strings, arrays) that all live until the tool is done with the document: a
// general allocator spends time finding room for each one and keeps a header
// beside it, where the arena only moves a pointer (the figures are in
// bench/RESULTS.md). The arena is one reserved address range cut into chunks.
// The program builds one document at a time on its one thread, so the arena
// takes no lock, and a document's chunks follow each other in the range: a
// retired document's chunks go back to the system at once
// (jtf::retire_document), so that the tool's result does not add to the
// document's memory. Its one slow step is taking a new chunk (carve_slow).
// Pages come to a chunk as its blocks are first written, and to a large
// malloc'd block as it is filled.
//
// Under AddressSanitizer the arena stays, so that the sanitizer build runs
// the program as it is. A retired document's range is then poisoned, so that
// a use after retire is reported rather than reading zeros, and a copy of it
// is kept for the leak checker, as the only place that still points to the
// malloc'd blocks the document holds.

#include "bin/kesto-material-cli/document_arena.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "json_text_files/json.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTO_ARENA_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KESTO_ARENA_UNDER_ASAN)
#define KESTO_ARENA_UNDER_ASAN 1
#endif
#if defined(KESTO_ARENA_UNDER_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

#include <cstring>
#endif

namespace {

// Addresses only: pages are taken from the system as blocks are carved from them.
constexpr std::size_t kRangeSize = std::size_t{1} << 36;
// One huge page: the system maps a chunk at once instead of 512 small pages.
constexpr std::size_t kChunkSize = std::size_t{1} << 21;
// Larger blocks (long arrays, long texts) are few and come from malloc.
constexpr std::size_t kLargestCarved = std::size_t{1} << 12;
constexpr std::size_t kAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// Null until the range is reserved, and for good if it cannot be.
char* range_begin = nullptr;
bool range_tried = false;
// Where the next chunk starts, as an offset into the range.
std::size_t range_used = 0;

bool carving = false;
char* chunk_next = nullptr;
char* chunk_end = nullptr;

// The chunks of one document, as offsets into the range: one after another,
// since no other document takes a chunk while it is built.
struct CarvedDocument {
  std::size_t begin = 0;
  std::size_t end = 0;
};
CarvedDocument building;
bool building_has_chunk = false;

std::vector<CarvedDocument> carved_documents;

bool carved(const void* block) {
  const auto* address = static_cast<const char*>(block);
  return range_begin != nullptr && address >= range_begin && address < range_begin + kRangeSize;
}

// Takes the next chunk of the range for the document being built; false when
// the range is used up.
bool carve_slow() {
  if (range_used > kRangeSize - kChunkSize) return false;
  const std::size_t offset = range_used;
  range_used += kChunkSize;
  if (!building_has_chunk) {
    building = CarvedDocument{offset, offset};
    building_has_chunk = true;
  }
  building.end = offset + kChunkSize;
  chunk_next = range_begin + offset;
  chunk_end = chunk_next + kChunkSize;
#if defined(KESTO_ARENA_UNDER_ASAN)
  // The leak checker searches only the memory it knows of: told of the
  // chunk, it finds the malloc'd blocks the nodes here point to.
  __lsan_register_root_region(chunk_next, kChunkSize);
#endif
  return true;
}

void* carve(std::size_t size) {
  size = size == 0 ? kAlignment : (size + kAlignment - 1) & ~(kAlignment - 1);
  if (static_cast<std::size_t>(chunk_end - chunk_next) < size && !carve_slow()) return nullptr;
  void* block = chunk_next;
  chunk_next += size;
  return block;
}

void* allocate(std::size_t size) {
  if (carving && size <= kLargestCarved) {
    if (void* block = carve(size)) return block;
  }
  // The standard operator new's contract: ask the new-handler until it gives up.
  for (;;) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
      return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_nothrow(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}

void release(void* block) noexcept {
  if (!carved(block)) std::free(block);
}

void reserve_range() {
  // One chunk more, so that chunks can start on huge-page boundaries.
  void* range = ::mmap(nullptr, kRangeSize + kChunkSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // Without the range, documents simply come from malloc.
  if (range != MAP_FAILED) {
    const auto address = reinterpret_cast<std::uintptr_t>(range);
    char* begin = static_cast<char*>(range) + ((kChunkSize - address % kChunkSize) % kChunkSize);
    // Huge pages, asked for where the system gives them only on request: a
    // chunk then comes as one huge page instead of 512 small ones. Its plain
    // twin is the range in pages of the system's default size
    // (bench/twins/madv_hugepage.patch).
    ::madvise(begin, kRangeSize, MADV_HUGEPAGE);
    range_begin = begin;
  }
}

void enter_document() {
  if (!std::exchange(range_tried, true)) reserve_range();
  carving = range_begin != nullptr;
  // Each document starts a chunk of its own, so that no other block shares its pages.
  chunk_next = chunk_end = nullptr;
  building_has_chunk = false;
}

// Pauses nest, and come only within a document being built (see jtf::OutsideDocumentStorage).
int pauses = 0;
bool carving_before_pause = false;

void pause_carving() {
  if (pauses++ == 0) carving_before_pause = std::exchange(carving, false);
}

void resume_carving() {
  if (--pauses == 0) carving = carving_before_pause;
}

void leave_document() {
  carving = false;
  if (!building_has_chunk) return;
  try {
    carved_documents.push_back(building);
  } catch (const std::bad_alloc&) {
    // Memory has run out: the document's chunks simply stay until exit.
  }
}

#if defined(KESTO_ARENA_UNDER_ASAN)
// A retired document is never freed, and the blocks malloc'd for it (large
// ones, and values put into it after it was built) are reached only from its
// arena pages, which the leak checker does not search once they are poisoned
// and given back. A copy of the pages on the heap, reached from here, keeps
// those blocks reachable.
void keep_pointers_for_leak_checker(const char* begin, std::size_t size) {
  static auto* const copies = new std::vector<void*>;
  void* copy = std::malloc(size);
  if (copy == nullptr) return;
  std::memcpy(copy, begin, size);
  try {
    copies->push_back(copy);
  } catch (const std::bad_alloc&) {
    std::free(copy);
  }
}
#endif

// The address of the storage a document's root points to, if any.
const void* root_storage(const jtf::Json& document) {
  switch (document.type()) {
    case jtf::Json::value_t::object:
      return &document.get_ref<const jtf::Json::object_t&>();
    case jtf::Json::value_t::array:
      return &document.get_ref<const jtf::Json::array_t&>();
    case jtf::Json::value_t::string:
      return &document.get_ref<const jtf::Json::string_t&>();
    default:
      return nullptr;
  }
}

void discard_document(const jtf::Json& document) {
  const void* root = root_storage(document);
  if (root == nullptr || !carved(root)) return;
  const auto offset = static_cast<std::size_t>(static_cast<const char*>(root) - range_begin);
  for (auto it = carved_documents.begin(); it != carved_documents.end(); ++it) {
    if (offset < it->begin || offset >= it->end) continue;
    char* begin = range_begin + it->begin;
    const std::size_t size = it->end - it->begin;
#if defined(KESTO_ARENA_UNDER_ASAN)
    keep_pointers_for_leak_checker(begin, size);
#endif
    // Its pages read as zeros from now on; nothing reads them again.
    ::madvise(begin, size, MADV_DONTNEED);
#if defined(KESTO_ARENA_UNDER_ASAN)
    ASAN_POISON_MEMORY_REGION(begin, size);
#endif
    carved_documents.erase(it);
    return;
  }
}

}  // namespace

namespace kesto {

void use_document_arena() {
  jtf::set_document_storage(
      {&enter_document, &leave_document, &discard_document, &pause_carving, &resume_carving});
}

bool document_arena_holds(const void* block) { return carved(block); }

}  // namespace kesto

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
