// The tests' main: no test may wait on a message box, and the out-of-memory tests need
// allocations that fail rather than abort under AddressSanitizer. SDL's controller support
// leaves a buffer of the D-Bus library behind, which is not ours to free.
#include <gtest/gtest.h>

#include <stdlib.h>

extern "C" const char *__asan_default_options(void)
{
    return "allocator_may_return_null=1";
}

extern "C" const char *__lsan_default_suppressions(void)
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char **argv)
{
    setenv("KOVA_OPTIONS", "[messagebox:no]", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
