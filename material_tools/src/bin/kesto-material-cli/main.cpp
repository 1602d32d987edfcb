#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <new>

#include "bin/kesto-material-cli/cli.h"
#if defined(KESTO_DOCUMENT_ARENA)
#include "bin/kesto-material-cli/document_arena.h"
#endif
#include "json_text_files/call_scope.h"
#include "json_text_files/checked_output.h"
#include "json_text_files/json.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail with EFBIG, reported like any other
  // failed write, instead of killing the program part way.
  std::signal(SIGXFSZ, SIG_IGN);
  // The program's run is one call: the first failed allocation gives its
  // reserve of memory back, so that the error below is reported rather than
  // the program ended in std::terminate.
  const jtf::process::ReservedCall whole_run;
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
