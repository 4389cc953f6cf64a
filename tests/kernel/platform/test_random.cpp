/*
 * Checks the xoshiro256+ generator and the seed maker behind it. The generator tests seed a
 * caller-owned state and draw from it; integer and double draws advance the same state, so tests
 * that compare the two reseed or build a second state. The seed tests look for repeats within a
 * thread, between threads and between processes. For the last, the program starts itself again
 * with an environment variable set, and a static initializer in that child prints one seed and
 * exits before main.
 */
#include "kiv/random.h"
#include "kiv/systimer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Expected values computed independently with python3 from the published
// splitmix64 constants (each step continuing from the previous output) and the
// xoshiro256+ step.
TEST(Xoshiro256, SeedOneGivesKnownStateAndOutputs)
{
    random_xoshiro256_state st{};
    EXPECT_EQ(random_xoshiro256_seed(1, &st), 1u);
    const uint64_t words[4] = {0x910a2dec89025cc1ull, 0x5e41ab087439611eull,
                               0xb18a02f46d8d86c3ull, 0xe28195ddd9ee4956ull};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(st.s[i], words[i]) << "word " << i;

    const uint64_t ints[] = {0x738bc3ca62f0a61ull, 0x12d32ad12cb02a4ull, 0x37d7542ac62a8d1ull,
                             0x333c5815237fcd6ull, 0x4656ed04471a11ull};
    for (uint64_t want : ints)
        EXPECT_EQ(random_xoshiro256_nextint(&st), want);

    // Reseeding replays the same sums for the double draws, which keep the top 53 bits where the
    // integer draws keep 60. The first integer above, shifted right by 7 more, gives
    // 4065411919011348.
    random_xoshiro256_seed(1, &st);
    const uint64_t top53[] = {4065411919011348ull, 662341304030725ull, 1964735026742609ull};
    // Exact comparison is right here: a 53-bit integer fits a double and scaling by a power of two
    // does not round.
    for (uint64_t want : top53)
        EXPECT_EQ(random_xoshiro256_nextdouble_unipolar(&st), (double)want * 0x1.0p-53);
}

TEST(Xoshiro256, SameSeedGivesSameSequence)
{
    for (uint64_t seed : {1ull, 42ull, 0xFFFFFFFFFFFFFFFFull}) {
        random_xoshiro256_state a{}, b{};
        random_xoshiro256_seed(seed, &a);
        random_xoshiro256_seed(seed, &b);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(random_xoshiro256_nextint(&a), random_xoshiro256_nextint(&b)) << seed << " draw " << i;
    }
}

TEST(Xoshiro256, SeedZeroTakesTheTimerAndCanBeReused)
{
    random_xoshiro256_state a{}, b{};
    const double before = systimer_gettime();
    const uint64_t used = random_xoshiro256_seed(0, &a);
    const double after = systimer_gettime();
    // Zero asks for a timer seed, so a returned zero could not be passed back to repeat the
    // sequence, as is done below.
    EXPECT_NE(used, 0u);
    // The two clock readings bracket the seed, which is the timer value scaled by a million; the
    // extra 1 in the upper bound leaves room for truncation.
    EXPECT_GE(used, (uint64_t)(before * 1000000.0));
    EXPECT_LE(used, (uint64_t)(after * 1000000.0) + 1);

    EXPECT_EQ(random_xoshiro256_seed(used, &b), used);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(random_xoshiro256_nextdouble_unipolar(&a), random_xoshiro256_nextdouble_unipolar(&b));
}

TEST(Xoshiro256, OutputsStayInRange)
{
    random_xoshiro256_state st{};
    // A fixed seed makes every run see the same draws, so the checks on the maxima below cannot
    // fail by chance.
    random_xoshiro256_seed(7, &st);
    const uint64_t limit = 1ull << 60;
    uint64_t max_int = 0;
    double max_double = 0.0;
    for (int i = 0; i < 1000000; ++i) {
        const uint64_t v = random_xoshiro256_nextint(&st);
        ASSERT_LT(v, limit);
        max_int = v > max_int ? v : max_int;
        const double d = random_xoshiro256_nextdouble_unipolar(&st);
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        max_double = d > max_double ? d : max_double;
    }
    // The whole range is reached, not only its lower part.
    EXPECT_GT(max_int, limit - limit / 1000);
    EXPECT_GT(max_double, 0.999);
}

TEST(Xoshiro256, ExtremeSumsStayInRange)
{
    // With the two middle words zero, the output depends on s0 + s3 alone. The sum 2^64 - 1
    // shifted right by 4 gives 2^60 - 1, and 2^63 + 2^63 wraps to 0.
    struct Case {
        uint64_t s0, s3;
        uint64_t want_int;
    };
    const Case cases[] = {
        {~0ull, 0, (1ull << 60) - 1},     // largest sum
        {0, ~0ull, (1ull << 60) - 1},
        {1ull << 63, 1ull << 63, 0},      // sum wraps to 0
    };
    for (const Case& c : cases) {
        random_xoshiro256_state st{{c.s0, 0, 0, c.s3}};
        EXPECT_EQ(random_xoshiro256_nextint(&st), c.want_int);
        // A second state is needed because the integer draw has already advanced the first.
        random_xoshiro256_state st2{{c.s0, 0, 0, c.s3}};
        const double d = random_xoshiro256_nextdouble_unipolar(&st2);
        EXPECT_LT(d, 1.0);
        EXPECT_GE(d, 0.0);
    }
}

// Zero is a fixed point of the step, which only shifts, rotates and xors the words, so the
// generator never leaves it by itself.
TEST(Xoshiro256, AllZeroStateYieldsOnlyZeros)
{
    random_xoshiro256_state st{};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(random_xoshiro256_nextint(&st), 0u);
        EXPECT_EQ(random_xoshiro256_nextdouble_unipolar(&st), 0.0);
    }
}

constexpr const char* kChildEnv = "KIV_TEST_PRINT_FIRST_SEED";

// A copy of this program started with this variable set prints its first seed and exits
// before any test runs.
const bool g_seed_child = [] {
    if (std::getenv(kChildEnv)) {
        std::printf("first-seed=%u\n", rand_make_seed());
        // _Exit does not flush stdio, and output to a pipe is buffered, so without this the parent
        // would read nothing.
        std::fflush(stdout);
        std::_Exit(0);
    }
    return false;
}();

// Returns ~0ul on failure. With a 64-bit long no real seed can equal it, since the child prints an
// unsigned int.
unsigned long first_seed_of_new_process()
{
    char self[4096];
    // Resolved here and not in the command, where /proc/self would mean the shell. readlink adds
    // no terminator, hence the byte kept free for it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return ~0ul;
    self[n] = '\0';
    const std::string cmd = std::string(kChildEnv) + "=1 '" + self +
                            "' 2>/dev/null";
    FILE* child = ::popen(cmd.c_str(), "r");
    if (!child)
        return ~0ul;
    unsigned long seed = ~0ul;
    char line[512];
    while (std::fgets(line, sizeof line, child))
        if (std::sscanf(line, "first-seed=%lu", &seed) == 1)
            break;
    // Reads the rest so that the child can finish writing before pclose waits for it.
    while (std::fgets(line, sizeof line, child)) {
    }
    ::pclose(child);
    return seed;
}

TEST(RandMakeSeed, FirstSeedDiffersBetweenProcesses)
{
    const unsigned long a = first_seed_of_new_process();
    const unsigned long b = first_seed_of_new_process();
    ASSERT_NE(a, ~0ul);
    ASSERT_NE(b, ~0ul);
    EXPECT_NE(a, b);
}

TEST(RandMakeSeed, SuccessiveSeedsVary)
{
    std::set<t_uint32> seen;
    for (int i = 0; i < 100; ++i)
        seen.insert(rand_make_seed());
    // Allows a few chance repeats: 96 distinct values out of 100 are enough.
    EXPECT_GT(seen.size(), 95u);
}

TEST(RandMakeSeed, ConcurrentCallersGetDistinctSeeds)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    // Sized before the threads start, and each thread appends only to its own inner vector, so the
    // seed maker is the only thing they share.
    std::vector<std::vector<t_uint32>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < kPerThread; ++i)
                got[t].push_back(rand_make_seed());
        });
    for (std::thread& th : threads)
        th.join();
    std::set<t_uint32> all;
    for (const auto& v : got)
        all.insert(v.begin(), v.end());
    // 16,000 draws of 32 bits: a few collisions at most, not shared outputs.
    EXPECT_GT(all.size(), (size_t)(kThreads * kPerThread - 10));
}

} // namespace
