// Allocate-or-stop, the heap sort and the string pool.
#include "platform/kova.h"
#include "services/util/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

int compare_ints(const void *a, const void *b)
{
    // Comparing instead of subtracting avoids overflow for ints far apart. For 3 and 7 the result
    // is 0 - 1 = -1.
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

// A three-byte record sorted by its middle byte, to show odd element sizes work.
int compare_middle(const void *a, const void *b)
{
    // Subtracting is enough here: bytes are widened to int, so the difference stays between -255
    // and 255.
    return ((const uint8_t *)a)[1] - ((const uint8_t *)b)[1];
}

TEST(HeapSort, MatchesAReferenceSortOnManyInputs)
{
    uint32_t seed = 12345;
    // Empty and one-element arrays need no exchange at all; 16 and 17 lie at and just past a power
    // of two, where the heap gains a level.
    for (size_t count : {0u, 1u, 2u, 3u, 16u, 17u, 100u, 1000u}) {
        std::vector<int> values(count);
        for (int &v : values) {
            seed = seed * 1103515245u + 12345u;
            // The shift leaves at most 65535, so the cast cannot go negative and the results run
            // from -25 to 24.
            v = (int)(seed >> 16) % 50 - 25; // many equal values
        }
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        mem_heap_sort(values.data(), values.size(), sizeof(int), compare_ints);
        EXPECT_EQ(values, expected) << count;
    }
}

// The middle bytes all differ, so just one order is right even though a heap sort does not keep
// equal elements in order. The outer bytes show that whole records moved.
TEST(HeapSort, SortsOddSizedRecordsAsWholes)
{
    uint8_t records[5][3] = {{1, 50, 2}, {3, 10, 4}, {5, 30, 6}, {7, 20, 8}, {9, 40, 10}};
    mem_heap_sort(records, 5, 3, compare_middle);
    const uint8_t expected[5][3] = {{3, 10, 4}, {7, 20, 8}, {5, 30, 6}, {9, 40, 10}, {1, 50, 2}};
    EXPECT_EQ(memcmp(records, expected, sizeof records), 0);
}

TEST(StringPool, EqualTextsShareOneCopy)
{
    std::string first = "rabbithill";
    const char *a = mem_intern_string(first.c_str());
    EXPECT_NE(a, first.c_str());
    std::vector<const char *> others;
    // The temporary strings are gone after each statement, so the pool must keep copies. The first
    // pointer has to stay valid through these 40 additions.
    for (int i = 0; i < 40; i++)
        others.push_back(mem_intern_string(("track" + std::to_string(i)).c_str()));
    EXPECT_EQ(mem_intern_string("rabbithill"), a);
    EXPECT_EQ(mem_intern_string("track39"), others[39]);
    EXPECT_NE(mem_intern_string("track38"), others[39]);
    EXPECT_STREQ(a, "rabbithill");
}

TEST(GrowArrayCreate, StartsWithSixteenElements)
{
    GrowArray a;
    mem_grow_array_create(&a, 12);
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.element_size, 12);
    free(a.items);
}

TEST(MemAllocDeathTest, OutOfMemoryStopsWithStatusOne)
{
    // The call runs in a child process, which is expected to exit; the text is matched against its
    // error output.
    EXPECT_EXIT(mem_alloc(SIZE_MAX / 2), ::testing::ExitedWithCode(1), "Error: Out of virtual memory");
}

} // namespace
