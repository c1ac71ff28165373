/*
 * Builds an engine whose cursor, given as 10, becomes 4.
 */
#include "KsVim/VimEngine.hpp"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { KsVim::VimEngine e("abc\n", 10); EXPECT_EQ(e.cursor, 4); }
