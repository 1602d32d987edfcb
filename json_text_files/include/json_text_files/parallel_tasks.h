#pragma once
// Independent pieces of one large request, run side by side.

#include <cstddef>
#include <functional>

namespace jtf {

// Runs task(0) ... task(count - 1), each once, on up to `count` threads at a
// time, the calling thread among them, and returns when all are done. Where
// no further thread can be started, the calling thread runs the rest. An
// exception a task throws is thrown again here (the one of the lowest index)
// once every task has ended. Tasks must not depend on each other.
void run_tasks_in_parallel(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace jtf
