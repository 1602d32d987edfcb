/*
 * Takes a fast road when the work reaches its minimum, or always when KESTO_FORCE_FAST_ROADS is
 * exactly "1".
 */
#include "json_text_files/fast_roads.h"

#include <cstdlib>
#include <cstring>

namespace jtf {

bool fast_roads_forced() {
  // Read once, on the first call; later changes to the environment are not seen.
  static const bool forced = [] {
    const char* value = std::getenv("KESTO_FORCE_FAST_ROADS");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return forced;
}

bool worth_fast_road(std::size_t work, std::size_t minimum_work) {
  return fast_roads_forced() || work >= minimum_work;
}

}  // namespace jtf
