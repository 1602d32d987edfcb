#pragma once
// When work is worth a fast road: one policy for every fast road kept beside
// its plain twin, so that one switch can force them all.
//
// KESTO_FORCE_FAST_ROADS=1 in the environment sets every such threshold to
// zero, so that a test pass runs every case down the fast roads, where the
// existing assertions compare them with what the plain roads give. It is read
// once, on first ask: a program that never asks does no work for it.

#include <cstddef>

namespace jtf {

// Whether KESTO_FORCE_FAST_ROADS=1 was set when the process first asked.
bool fast_roads_forced();

// Whether `work` (items, bytes: whatever the caller counts) is enough to pay
// for a fast road: at least `minimum_work`, or fast roads are forced.
bool worth_fast_road(std::size_t work, std::size_t minimum_work);

}  // namespace jtf
