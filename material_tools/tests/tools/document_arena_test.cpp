// The document arena: small blocks allocated while a document is built are
// carved from it, every other block comes from malloc, and retiring a
// document gives its pages back to the system (and, under AddressSanitizer,
// makes a use of them an error).

#include "bin/kesto-material-cli/document_arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "json_text_files/json.h"
#include "json_text_files/sanitizers.h"

namespace kesto {
namespace {

using jtf::Json;

using jtf::testing::kUnderAddressSanitizer;

class DocumentArenaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jtf::keep_retired_documents_until_exit();
    use_document_arena();
  }
  void SetUp() override {
    // Under an address-space limit the range cannot be reserved and every
    // block comes from malloc: nothing here to look at then.
    const jtf::DocumentStorageScope building;
    void* probe = ::operator new(16);
    const bool carved = document_arena_holds(probe);
    ::operator delete(probe);
    if (!carved) GTEST_SKIP() << "the arena's address range could not be reserved";
  }
};

// Whether the page holding `address` is in memory.
bool resident(const void* address) {
  const auto page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  auto* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(page_size - 1));
  unsigned char state = 0;
  return ::mincore(page, page_size, &state) == 0 && (state & 1) != 0;
}

TEST_F(DocumentArenaTest, SmallBlocksWhileADocumentIsBuiltAreCarved) {
  const jtf::DocumentStorageScope building;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{48}, std::size_t{4096}}) {
    void* block = ::operator new(size);
    EXPECT_TRUE(document_arena_holds(block)) << size << " bytes";
    ::operator delete(block);
  }
}

TEST_F(DocumentArenaTest, LargeBlocksAndBlocksOutsideBuildingComeFromMalloc) {
  void* outside = ::operator new(48);
  EXPECT_FALSE(document_arena_holds(outside));
  ::operator delete(outside);
  const jtf::DocumentStorageScope building;
  void* large = ::operator new(4097);
  EXPECT_FALSE(document_arena_holds(large));
  ::operator delete(large);
}

TEST_F(DocumentArenaTest, WhatOutlivesTheDocumentIsMadeOutsideItEvenWhileItIsBuilt) {
  const jtf::DocumentStorageScope building;
  {
    const jtf::OutsideDocumentStorage outside;
    void* lasting = ::operator new(48);
    EXPECT_FALSE(document_arena_holds(lasting));
    ::operator delete(lasting);
  }
  void* carved = ::operator new(48);
  EXPECT_TRUE(document_arena_holds(carved));
  ::operator delete(carved);
}

// A document of many small nodes, built as jtf builds one.
Json built_document() {
  const jtf::DocumentStorageScope building;
  std::string text = "{";
  for (int i = 0; i < 20000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[1,\"two\"]";
  text += "}";
  auto parsed = jtf::parse_json(text);
  EXPECT_TRUE(parsed.has_value());
  return parsed ? std::move(*parsed) : Json::object();
}

TEST_F(DocumentArenaTest, RetiringADocumentGivesItsPagesBack) {
  Json document = built_document();
  const void* members = &document.get_ref<const Json::object_t&>();
  ASSERT_TRUE(document_arena_holds(members));
  EXPECT_TRUE(resident(members));
  jtf::retire_document(std::move(document));
  EXPECT_FALSE(resident(members));
}

TEST_F(DocumentArenaTest, AUseAfterRetireIsReportedUnderAddressSanitizer) {
  if (!kUnderAddressSanitizer) GTEST_SKIP() << "only AddressSanitizer sees the retired range as poisoned";
  Json document = built_document();
  const Json::object_t* members = &document.get_ref<const Json::object_t&>();
  jtf::retire_document(std::move(document));
  EXPECT_DEATH(
      {
        volatile std::size_t count = members->size();
        static_cast<void>(count);
      },
      "use-after-poison");
}

}  // namespace
}  // namespace kesto
