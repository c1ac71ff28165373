/*
 * Checks that the stored word of each listed strategy reads back as that strategy, and that a
 * wrongly capitalised or empty word falls back to automatic.
 */
#include "Kestrova/Support/TextStrategy.hpp"

#include <gtest/gtest.h>

using namespace Kestrova;

TEST(TextStrategy, StoredWordsReadBackAndAnUnknownOneIsAutomatic) {
    for (auto strategy :
         {TextStrategy::automatic, TextStrategy::accessibility, TextStrategy::keyboard, TextStrategy::off})
        EXPECT_EQ(textStrategy(storedWord(strategy)), strategy) << storedWord(strategy);
    EXPECT_EQ(storedWord(TextStrategy::accessibility), "ax");
    EXPECT_EQ(textStrategy("Keyboard"), TextStrategy::automatic); // the words are exact
    EXPECT_EQ(textStrategy(""), TextStrategy::automatic);
}
