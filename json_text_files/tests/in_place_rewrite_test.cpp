// Rewrites of a file where it stands: a failing producer, a folder that
// takes no new names, sparse files.

#include <gtest/gtest.h>
