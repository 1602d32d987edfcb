#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <utility>

#include "bin/kesto-material-cli/cli.h"
#if defined(KESTO_DOCUMENT_ARENA)
#include "bin/kesto-material-cli/document_arena.h"
#endif
#include "json_text_files/checked_output.h"
#include "json_text_files/json.h"

namespace {

// Memory held back for the way out once memory has run out. Unwinding frees
// the documents, and freeing a JSON value takes memory of its own (nlohmann's
// destroy() lists the children of a container before freeing them), as does
// the error report: without this, the first failed allocation would end the
// program in std::terminate instead of an error. Only address space and
// commit charge: its pages are never touched.
constexpr std::size_t kOutOfMemoryReserve = std::size_t{32} << 20;
void* out_of_memory_reserve = nullptr;

// The first failed allocation gives the reserve back and fails, so that the
// unwinding it starts finds the reserve free. One that fails during an
// unwinding whose failure did not come through here (a block taken straight
// from malloc) gives it back and is tried again.
void release_reserve_and_fail() {
  if (void* reserve = std::exchange(out_of_memory_reserve, nullptr)) {
    ::munmap(reserve, kOutOfMemoryReserve);
    if (std::uncaught_exceptions() > 0) return;
  }
  throw std::bad_alloc();
}

void hold_reserve() {
  void* reserve = ::mmap(nullptr, kOutOfMemoryReserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserve != MAP_FAILED) out_of_memory_reserve = reserve;
  std::set_new_handler(&release_reserve_and_fail);
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit makes a write fail with EFBIG, reported like any other
  // failed write, instead of killing the program part way.
  std::signal(SIGXFSZ, SIG_IGN);
  hold_reserve();
  // The process ends right after its one request: freeing a large template
  // node by node would only delay that. The plain twin frees each retired
  // document at once, as the plug-in does (bench/twins/keep_retired_documents.patch).
  jtf::keep_retired_documents_until_exit();
#if defined(KESTO_DOCUMENT_ARENA)
  kesto::use_document_arena();
#endif
  jtf::CheckedOutput out(STDOUT_FILENO);
  kesto::CliIo io{out.stream(), std::cerr, [] { return kesto::read_stdin_text(STDIN_FILENO); }};
  int status = 1;
  try {
    status = kesto::cli_main(argc, argv, io);
  } catch (const std::bad_alloc&) {
    // Whatever part of a result was made stays unwritten.
    out.discard();
    std::cerr << "Error: out of memory\n";
  } catch (const std::exception& failure) {
    // Nothing below is meant to throw; if a library does, end like any other failure.
    out.discard();
    std::cerr << "Error: " << failure.what() << '\n';
  }
  return kesto::finish_standard_output(out, std::cerr, status);
}
