// Runs a fuzz target (LLVMFuzzerTestOneInput) as a GoogleTest case: every seed, then a fixed
// number of inputs made from the seeds by a seeded mutator (bytes flipped, inserted, removed
// and spliced, with the characters the lexer treats specially). Built with clang and
// KIV_LIBFUZZER the same target is a libFuzzer program instead (see extra.cmake).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kiv::test {

inline void run_fuzz_input(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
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
inline void run_fuzz(const std::vector<std::string>& seeds, int count)
{
    for (const std::string& seed : seeds)
        run_fuzz_input(seed);
    std::mt19937 random(12345);
    for (int i = 0; i < count; ++i)
        run_fuzz_input(mutate(random, seeds));
}

}  // namespace kiv::test
