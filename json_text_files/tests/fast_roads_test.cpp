#include "json_text_files/fast_roads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Run in both test passes, with and without KESTO_FORCE_FAST_ROADS=1: each
// pass checks the policy against the switch it runs under.
TEST(FastRoads, ThresholdsHoldUnlessFastRoadsAreForced) {
  const char* value = std::getenv("KESTO_FORCE_FAST_ROADS");
  const bool forced = value != nullptr && std::strcmp(value, "1") == 0;
  EXPECT_EQ(jtf::fast_roads_forced(), forced);
  EXPECT_EQ(jtf::worth_fast_road(0, 1), forced);
  EXPECT_EQ(jtf::worth_fast_road(4095, 4096), forced);
  EXPECT_TRUE(jtf::worth_fast_road(4096, 4096));
  EXPECT_TRUE(jtf::worth_fast_road(0, 0));
}

}  // namespace
