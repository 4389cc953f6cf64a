// The kernel's shared pseudo-random generator: the minimal standard generator (16807 mod 2^31-1,
// Schrage's method) behind a 32-entry shuffle table.
#include <atomic>
#include <cstdint>

#include "kiv/linklist.h"
#include "kiv/random.h"

namespace {

constexpr int32_t kModulus = 2147483647;
constexpr int32_t kMultiplier = 16807;
constexpr int32_t kQuotient = 127773;  // kModulus / kMultiplier
constexpr int32_t kRemainder = 2836;   // kModulus % kMultiplier
constexpr int kTableSize = 32;
constexpr int32_t kDivisor = 1 + (kModulus - 1) / kTableSize;  // 67108864

// Process-wide state without a lock: callers in several threads may interleave their steps.
// Each word is a relaxed atomic so that such interleaving is merely unpredictable, never a race.
std::atomic<int32_t> g_seed{0};
std::atomic<int32_t> g_table[kTableSize];
std::atomic<int32_t> g_last{0};

constexpr auto relaxed = std::memory_order_relaxed;

int32_t next_seed(int32_t seed)
{
    int32_t k = seed / kQuotient;
    seed = kMultiplier * (seed - k * kQuotient) - kRemainder * k;
    return seed < 0 ? seed + kModulus : seed;
}

void fill_table()
{
    // 0 becomes 1 and a negative seed its absolute value; taken modulo 2^31-1 so that the two
    // seeds outside 1 .. 2^31-2 (2^31-1 and -2^31) cannot stall the generator at 0.
    int64_t s = g_seed.load(relaxed);
    s = (s < 0 ? -s : s) % kModulus;
    int32_t seed = static_cast<int32_t>(s == 0 ? 1 : s);
    for (int j = kTableSize + 7; j >= 0; --j) {
        seed = next_seed(seed);
        if (j < kTableSize)
            g_table[j].store(seed, relaxed);
    }
    g_seed.store(seed, relaxed);
    g_last.store(g_table[0].load(relaxed), relaxed);
}

}  // namespace

t_atom_long rerand(void)
{
    if (g_seed.load(relaxed) <= 0 || g_last.load(relaxed) == 0)
        fill_table();
    int32_t seed = next_seed(g_seed.load(relaxed));
    g_seed.store(seed, relaxed);
    int j = g_last.load(relaxed) / kDivisor;
    int32_t result = g_table[j].load(relaxed);
    g_table[j].store(seed, relaxed);
    g_last.store(result, relaxed);
    return result;
}

// The state holds fewer than 2^31 values, so a 64-bit seed cannot be kept whole: it is taken
// modulo 2^31-1 with its sign, so that every bit of it counts (a seed is not cut to 32 bits).
void rand_setseed(t_atom_long seed)
{
    const int64_t s = seed == 0 ? static_cast<int64_t>(rand_make_seed()) : static_cast<int64_t>(seed);
    const uint64_t magnitude = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
    const auto folded = static_cast<int32_t>(magnitude % static_cast<uint64_t>(kModulus));
    g_seed.store(s < 0 ? -folded : folded, relaxed);
}
