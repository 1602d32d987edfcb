#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>

#include "bin/kesto-material-cli/cli.h"
#include "bin/kesto-material-cli/document_nodes.h"
#include "json_text_files/checked_output.h"
#include "json_text_files/json.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail with EFBIG, reported like any other
  // failed write, instead of killing the program part way.
  std::signal(SIGXFSZ, SIG_IGN);
  // The process ends right after its one request: freeing a large template
  // node by node would only delay that.
  jtf::keep_retired_documents_until_exit();
  kesto::carve_document_nodes();
  jtf::CheckedOutput out(STDOUT_FILENO);
  kesto::CliIo io{out.stream(), std::cerr, [] { return kesto::read_stdin_text(STDIN_FILENO); }};
  int status = 1;
  try {
    status = kesto::cli_main(argc, argv, io);
  } catch (const std::exception& failure) {
    // Nothing below is meant to throw; if a library does, end like any other failure.
    std::cerr << "Error: " << failure.what() << '\n';
  }
  return kesto::finish_standard_output(out, std::cerr, status);
}
