// The tests' main: no test may wait on a message box or play through the speakers, no GL test
// keeps a shader cache, and the out-of-memory tests need allocations that fail rather than abort
// under AddressSanitizer.
// SDL's controller support leaves a buffer of the D-Bus library behind, which is not ours to free.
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
    setenv("SDL_AUDIODRIVER", "dummy", 0); // no test plays through the machine's speakers
    // Mesa's shader disk cache writes from a thread of its own, which LeakSanitizer can catch
    // half torn down at exit (a fatal error after a passed test); tests keep no cache anyway.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    // llvmpipe draws on the calling thread: its rasterizer threads can still touch a fence the
    // drawing thread has already freed, which once corrupted a game's heap under a loaded run.
    // The games the tests start inherit it; the pictures are the same either way.
    setenv("LP_NUM_THREADS", "0", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
