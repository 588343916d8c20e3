// The tests' main: no test may wait on a message box or play through the speakers, and the
// out-of-memory tests need allocations that fail rather than abort under AddressSanitizer.
#include <gtest/gtest.h>

#include <stdlib.h>

extern "C" const char *__asan_default_options(void)
{
    return "allocator_may_return_null=1";
}

int main(int argc, char **argv)
{
    setenv("KOVA_OPTIONS", "[messagebox:no]", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0); // no test plays through the machine's speakers
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
