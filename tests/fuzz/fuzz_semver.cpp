// Fuzzes the semantic version records: the input is split at its first zero byte into two
// texts, each parsed; parsed pairs are compared both ways. The order must be antisymmetric
// and agree with semver_gte, and a refused text must still leave its strings releasable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kiv/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string a = input.substr(0, zero);
    const std::string b = zero == std::string::npos ? a : input.substr(zero + 1);
    t_semver x{};
    t_semver y{};
    const long px = semver_parse(a.c_str(), &x);
    const long py = semver_parse(b.c_str(), &y);
    if (px == 0 && py == 0) {
        const long xy = semver_compare(x, y);
        const long yx = semver_compare(y, x);
        if (xy != -yx || xy < -1 || xy > 1)
            std::abort();
        if (semver_gte(x, y) != (xy >= 0 ? 1 : 0))
            std::abort();
        if (semver_compare(x, x) != 0)
            std::abort();
    }
    semver_free(&x);
    semver_free(&y);
    return 0;
}
