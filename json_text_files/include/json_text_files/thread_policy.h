#pragma once
// When work is worth threads (or another fast road), and how many: one policy
// for every fast road of the program, beside run_tasks_in_parallel.
//
// KESTO_FORCE_FAST_ROADS=1 in the environment sets every such threshold to
// zero, so that a test pass can run every case down the fast roads and
// compare them with the plain ones. It is read once, on first ask.

#include <cstddef>

namespace jtf {

// Whether KESTO_FORCE_FAST_ROADS=1 was set when the process first asked.
bool fast_roads_forced();

// Whether `work` (items, bytes, statements: whatever the caller counts) is
// enough to pay for starting threads: at least `minimum_work` on a machine
// with more than one core. Always true when fast roads are forced.
bool worth_threads(std::size_t work, std::size_t minimum_work);

// Whether `work` is enough for a one-thread fast road: at least
// `minimum_work`, or fast roads are forced.
bool worth_fast_road(std::size_t work, std::size_t minimum_work);

// How many threads, the caller's among them, `tasks` independent tasks are
// run on: one per core, at most one per task, at least one. Forced fast roads
// use two even on a single core, so that the threaded road is run.
std::size_t thread_count(std::size_t tasks);

}  // namespace jtf
