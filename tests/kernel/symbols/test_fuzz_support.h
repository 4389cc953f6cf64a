// Runs a fuzz target as a GoogleTest case: every seed, then a fixed number of inputs made from
// the seeds by a seeded mutator (bytes flipped, inserted, removed and spliced, with the
// characters the lexer treats specially). Built with clang and KIV_LIBFUZZER the same target
// is a libFuzzer program instead (see extra.cmake).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Defines a fuzz target: the libFuzzer entry point in a libFuzzer build, else a function of
// that name that the GoogleTest case calls (so several targets share one test program).
#ifdef KIV_LIBFUZZER
#define KIV_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define KIV_FUZZ_TARGET(name) int name(const uint8_t* data, size_t size)
#endif

namespace kiv::test {

using FuzzTarget = int (*)(const uint8_t* data, size_t size);

inline void run_fuzz_input(FuzzTarget target, const std::string& input)
{
    target(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

inline std::string mutate(std::mt19937& random, const std::vector<std::string>& seeds)
{
    static const char special[] = {'"', '\\', '$', ';', ',', ' ', '\r', '\n', '#', '-', '.', '0', '1', '9', 'x',
                                   '\0', '\xD5', '\xC3', '\xA9', '\xE2', '\x80', '\x99', 'a'};
    std::string s = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
        const size_t at = s.empty() ? 0 : random() % (s.size() + 1);
        switch (random() % 5) {
        case 0:
            s.insert(s.begin() + static_cast<long>(at), special[random() % sizeof special]);
            break;
        case 1:
            if (at < s.size())
                s[at] = static_cast<char>(random());
            break;
        case 2:
            if (at < s.size())
                s.erase(at, 1 + random() % 4);
            break;
        case 3: {
            const std::string& other = seeds[random() % seeds.size()];
            s.insert(at, other.substr(0, random() % (other.size() + 1)));
            break;
        }
        default:
            if (at < s.size())
                s.insert(at, s.substr(at, random() % 16));
            break;
        }
    }
    return s;
}

// Every seed, then count mutated inputs (the same ones on every run).
inline void run_fuzz(FuzzTarget target, const std::vector<std::string>& seeds, int count)
{
    for (const std::string& seed : seeds)
        run_fuzz_input(target, seed);
    std::mt19937 random(12345);
    for (int i = 0; i < count; ++i)
        run_fuzz_input(target, mutate(random, seeds));
}

}  // namespace kiv::test
