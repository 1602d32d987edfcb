#pragma once
// The process record: the state of a process that this library changes on
// behalf of a call, namely the dispositions of the terminating signals (while
// files are replaced) and the new-handler (while a host's call runs). A host
// may load a library that links this one more than once, from two folders or
// in two versions, and calls them from any thread; the process still has one
// disposition per signal and one new-handler. So every copy keeps that state
// in one record per process: one handler serves them all, one count of calls
// and one hold decide when the host's handlers come back, and a hold taken
// through one copy is honoured by the handler another copy installed.
//
// Each build places a note in its file (as the linker places the GNU build
// ID) that leads to its own record; the first copy that needs a record takes
// its own, and every later copy, of whatever build or version, finds that one
// through the notes of the loaded files. The copy whose record serves the
// process stays loaded until the process ends: the host's threads may keep
// its handlers long after the last call (system(3) saves a disposition and
// puts it back later), and those must never lead into unmapped code.

namespace jtf::process {

// Called before a copy inside a library loaded with dlopen takes its own
// record for the process; keeps that library loaded until the process ends
// (true) or cannot (false: the copy then keeps its record to itself). A
// program, which is never unloaded, needs none.
using KeepLoaded = bool (*)();
void set_keep_loaded(KeepLoaded keep_loaded);

}  // namespace jtf::process
