#pragma once
// The state of a process that this library changes on behalf of a call: the
// dispositions of the terminating signals (while files are replaced) and the
// new-handler (while a host's call runs). A host may load a library that
// links this one more than once, from two folders or in two versions, and
// calls them from any thread; the process still has one disposition per
// signal and one new-handler. So every copy keeps that state in one record
// per process: one handler serves them all, one count of calls and one hold
// decide when the host's handlers come back, and a hold taken through one
// copy is honoured by the handler another copy installed.
//
// Each build places a note in its file (as the linker places the GNU build
// ID) that leads to its own record; the first copy that needs a record takes
// its own, and every later copy, of whatever build, finds that one through
// the notes of the loaded files. The copy whose record serves the process
// stays loaded until the process ends: the host's threads may keep its
// handlers long after the last call (system(3) saves a disposition and puts
// it back later), and those must never lead into unmapped code.

#include <cstddef>

namespace jtf::process {

// Called before a copy inside a library loaded with dlopen takes its own
// record for the process; keeps that library loaded until the process ends
// (true) or cannot (false: the copy then keeps its record to itself). A
// program, which is never unloaded, needs none.
using KeepLoaded = bool (*)();
void set_keep_loaded(KeepLoaded keep_loaded);

// One call from a host, with a reserve of memory that the first failed
// allocation on its thread gives back (the allocation still fails), so that
// the unwinding which follows finds memory. The layout is shared with other
// builds: the handler of one copy may give back the reserve of another's call.
struct CallScope {
  void* reserve = nullptr;
  std::size_t reserve_size = 0;
  int uncaught_at_entry = 0;
  CallScope* outer = nullptr;
};

// Makes `scope` this thread's innermost call; the first call in the process
// installs the shared new-handler over the host's.
void enter_call(CallScope& scope) noexcept;
// Ends it: its reserve is given back, and the last call in the process puts
// the host's new-handler back (unless the host set another meanwhile).
void leave_call(CallScope& scope) noexcept;

}  // namespace jtf::process
