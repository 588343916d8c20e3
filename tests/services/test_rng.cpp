// MT19937 against the reference generator, and the 15-bit run-time generator.
#include "services/util/rng.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Mt19937, MatchesTheReferenceSequence)
{
    rng_seed(5489);
    EXPECT_EQ(rng_next(), 3499211612u);
    for (uint32_t seed : {5489u, 0u, 1u, 0xffffffffu, 123456789u}) {
        std::mt19937 reference(seed);
        rng_seed(seed);
        // 2000 draws go through the 624-word state more than three times, so its regeneration is
        // covered too. Reseeding must fully replace the state left by the previous seed.
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(rng_next(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(Mt19937, TenThousandthDrawOfTheDefaultSeed)
{
    rng_seed(5489);
    uint32_t x = 0;
    for (int i = 0; i < 10000; i++)
        x = rng_next();
    // The C++ standard requires this value of std::mt19937.
    EXPECT_EQ(x, 4123659995u);
}

TEST(Rand15, GivesTheClassicRunTimeSequenceInRange)
{
    rand15_seed(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected)
        EXPECT_EQ(rand15(), e);
    // Starting from the opposite ends lets both bounds move inward to outward; 100000 draws over
    // 32768 values are enough to meet both extremes.
    int low = RAND15_MAX, high = 0;
    for (int i = 0; i < 100000; i++) {
        int r = rand15();
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, RAND15_MAX);
}

} // namespace
