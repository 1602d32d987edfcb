#pragma once
// One call of a host into this library (or the whole run of a program), with
// memory held back for the way out once memory has run out. Unwinding frees
// documents, and freeing a JSON value takes memory of its own (nlohmann's
// destroy() lists the children of a container before freeing them), as does
// the error report: without a reserve, the first failed allocation would end
// the process in std::terminate instead of an error.

#include <cstddef>

namespace jtf::process {

// The reserve of one call and its place among the calls of its thread. The
// layout is shared by every build of this library: the new-handler of one
// copy may give back the reserve of another's call. Never change it.
struct CallScope {
  void* reserve = nullptr;
  std::size_t reserve_size = 0;
  int uncaught_at_entry = 0;
  CallScope* outer = nullptr;
};

// For its lifetime: a reserve of memory (32 MiB, or as much as the process
// can still map down to 1 MiB; only address space and commit charge, its
// pages never touched) and a new-handler that gives it back at the first
// failed allocation on this thread, which still fails, so that the unwinding
// which follows finds memory. The handler is set while at least one call on
// any thread, through any copy of the library, holds a ReservedCall; the one
// in place before is the host's again once the last of them ends (unless the
// host set another meanwhile), and serves the host's own threads meanwhile.
class ReservedCall {
 public:
  ReservedCall() noexcept;
  ~ReservedCall();
  ReservedCall(const ReservedCall&) = delete;
  ReservedCall& operator=(const ReservedCall&) = delete;

 private:
  CallScope scope_;
};

}  // namespace jtf::process
