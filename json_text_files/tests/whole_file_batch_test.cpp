// Whole files written through a batch: interrupted commits, abandoned
// temporaries, extended attributes and filesystems that refuse a mode.

#include <gtest/gtest.h>
