// Random numbers: the seed source (MT19937) and the xoshiro256+ generator.
#include "kiv/random.h"

#include "kiv/systimer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <random>

namespace {

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

uint64_t splitmix_mix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bool read_urandom(uint32_t* out)
{
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    size_t got = 0;
    while (got < sizeof *out) {
        const ssize_t n = ::read(fd, dst + got, sizeof *out - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    ::close(fd);
    return got == sizeof *out;
}

// Used only when the random device cannot be read: wall clock, monotonic clock,
// process id and a stack address (randomised by the loader), mixed together.
uint32_t fallback_seed()
{
    timespec wall{}, mono{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    ::clock_gettime(CLOCK_MONOTONIC, &mono);
    uint64_t x = (uint64_t)wall.tv_sec * 1000000000ull + (uint64_t)wall.tv_nsec;
    x = splitmix_mix(x + kGolden) ^ ((uint64_t)mono.tv_sec * 1000000000ull + (uint64_t)mono.tv_nsec);
    x = splitmix_mix(x + kGolden) ^ (uint64_t)::getpid();
    x = splitmix_mix(x + kGolden) ^ (uint64_t)(uintptr_t)&wall;
    x = splitmix_mix(x + kGolden);
    return (uint32_t)(x ^ (x >> 32));
}

// One generator for the process, seeded on first use. Callers may be on any thread,
// so the generator is guarded.
struct SeedSource {
    std::mutex lock;
    std::mt19937 engine;
    bool seeded = false;
};

SeedSource& seed_source()
{
    static SeedSource source;
    return source;
}

uint64_t rotl(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// One xoshiro256+ step: returns s0 + s3 and advances the state.
inline uint64_t xoshiro_step(random_xoshiro256_state* state)
{
    uint64_t* s = state->s;
    const uint64_t result = s[0] + s[3];
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

// Timer milliseconds x 1,000,000, truncated to 64 bits. A reading before the timer's
// origin counts by its distance from it; a value that does not fit gives 0.
uint64_t clock_seed(double ms)
{
    double ns = ms * 1000000.0;
    if (ns < 0.0)
        ns = -ns;
    if (!(ns < 18446744073709551616.0))
        return 0;
    return (uint64_t)ns;
}

} // namespace

t_uint32 rand_make_seed(void)
{
    SeedSource& source = seed_source();
    std::lock_guard<std::mutex> guard(source.lock);
    if (!source.seeded) {
        uint32_t seed = 0;
        if (!read_urandom(&seed))
            seed = fallback_seed();
        source.engine.seed(seed);
        source.seeded = true;
    }
    return (t_uint32)source.engine();
}

uint64_t random_xoshiro256_seed(uint64_t seed, random_xoshiro256_state* state)
{
    if (seed == 0) {
        seed = clock_seed(systimer_gettime());
        // 0 would ask for the clock again when the caller reuses it.
        if (seed == 0)
            seed = 1;
    }
    if (state) {
        // Each step continues from the previous output, not from a counter.
        uint64_t x = seed;
        for (uint64_t& word : state->s) {
            x = splitmix_mix(x + kGolden);
            word = x;
        }
    }
    return seed;
}

uint64_t random_xoshiro256_nextint(random_xoshiro256_state* state)
{
    return xoshiro_step(state) >> 4;
}

double random_xoshiro256_nextdouble_unipolar(random_xoshiro256_state* state)
{
    return (double)(xoshiro_step(state) >> 11) * 0x1.0p-53;
}
