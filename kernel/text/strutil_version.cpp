// Version texts (semantic versions) and the program's version number.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/strutil.h"
#include "kiv/version.h"

namespace {

// A parsed semantic version: major.minor.patch[-pre.release][+build].
struct Version {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    // Set only together with a non-empty prerelease, because parse rejects a "-" with nothing
    // valid after it.
    bool has_prerelease = false;
    std::string prerelease;
};

// Tests the ASCII range directly, so the locale has no influence.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for an empty string, so callers must rule that out themselves.
bool all_digits(std::string_view s)
{
    for (char c : s)
        if (!is_digit(c))
            return false;
    return true;
}

// A number without leading zeros that fits 32 bits.
bool parse_number(std::string_view s, uint32_t& value)
{
    // Ten digits are enough for UINT32_MAX (4294967295), and the length limit also keeps the
    // 64-bit sum below from overflowing.
    if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : s)
        v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > UINT32_MAX)
        return false;
    // Written only on success; a rejected number leaves the caller's value as it was.
    value = static_cast<uint32_t>(v);
    return true;
}

// Dot-separated, non-empty identifiers; numeric pre-release identifiers have no leading zero.
bool valid_identifiers(std::string_view s, bool prerelease)
{
    if (s.empty())
        return false;
    size_t start = 0;
    while (true) {
        const size_t dot = s.find('.', start);
        const std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Catches leading, doubled and trailing dots: after "rc." the next start equals the size,
        // and substr yields an empty identifier.
        if (id.empty())
            return false;
        for (char c : id)
            if (!is_identifier_char(c))
                return false;
        if (prerelease && id.size() > 1 && id[0] == '0' && all_digits(id))
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

// Cuts the text from the right-hand parts inward. "1.2.3-rc.1+b-7" loses the build "b-7" first,
// then the pre-release "rc.1", leaving "1.2.3" for the numbers. Null or malformed text gives
// nullopt.
std::optional<Version> parse(const char* text)
{
    if (!text)
        return std::nullopt;
    std::string_view s(text);
    std::string_view build_part;
    // The "+" is handled before the "-" because a build part may itself contain hyphens. The build
    // is validated but not stored, so it never affects a comparison.
    if (const size_t plus = s.find('+'); plus != std::string_view::npos) {
        build_part = s.substr(plus + 1);
        if (!valid_identifiers(build_part, false))
            return std::nullopt;
        s = s.substr(0, plus);
    }
    Version v;
    // The first hyphen is the separator; later ones belong to the pre-release identifiers.
    if (const size_t dash = s.find('-'); dash != std::string_view::npos) {
        const std::string_view pre = s.substr(dash + 1);
        if (!valid_identifiers(pre, true))
            return std::nullopt;
        v.has_prerelease = true;
        v.prerelease = std::string(pre);
        s = s.substr(0, dash);
    }
    const size_t d1 = s.find('.');
    const size_t d2 = d1 == std::string_view::npos ? d1 : s.find('.', d1 + 1);
    if (d2 == std::string_view::npos || s.find('.', d2 + 1) != std::string_view::npos)
        return std::nullopt;
    if (!parse_number(s.substr(0, d1), v.major) || !parse_number(s.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
        !parse_number(s.substr(d2 + 1), v.patch))
        return std::nullopt;
    return v;
}

// The parts are views into the argument, whose characters must outlive the returned vector.
std::vector<std::string_view> split_dots(std::string_view s)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

int sign(long long d)
{
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

// Pre-release precedence: identifier by identifier; numbers below words; more fields win.
int compare_prerelease(std::string_view a, std::string_view b)
{
    const auto pa = split_dots(a);
    const auto pb = split_dots(b);
    for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        const bool na = all_digits(pa[i]);
        const bool nb = all_digits(pb[i]);
        if (na && nb) {
            // Comparing lengths avoids converting to an integer, so numeric identifiers of any
            // length work: "10" beats "9" because it has more digits.
            if (pa[i].size() != pb[i].size())  // no leading zeros: longer is larger
                return sign(static_cast<long long>(pa[i].size()) - static_cast<long long>(pb[i].size()));
            // At equal length, character order is also numeric order.
            if (const int c = pa[i].compare(pb[i]); c != 0)
                return sign(c);
        } else if (na != nb) {
            return na ? -1 : 1;
        } else if (const int c = pa[i].compare(pb[i]); c != 0) {
            return sign(c);
        }
    }
    // All shared identifiers are equal here, so "alpha" ranks below "alpha.1".
    return sign(static_cast<long long>(pa.size()) - static_cast<long long>(pb.size()));
}

// 1 when a is newer than b, -1 when older, 0 when equal.
int compare(const Version& a, const Version& b)
{
    if (a.major != b.major)
        return a.major > b.major ? 1 : -1;
    if (a.minor != b.minor)
        return a.minor > b.minor ? 1 : -1;
    if (a.patch != b.patch)
        return a.patch > b.patch ? 1 : -1;
    // With equal numbers, a release ranks above its pre-releases: 1.0.0 is newer than 1.0.0-rc.1.
    if (a.has_prerelease != b.has_prerelease)
        return a.has_prerelease ? -1 : 1;
    return a.has_prerelease ? compare_prerelease(a.prerelease, b.prerelease) : 0;
}

std::atomic<short> g_version{KIV_VERSION_NUMBER};

}  // namespace

// Positive when b is newer than a, the reverse of compare's sign. 0 means equal or that either
// text failed to parse; versioncanparse tells these apart.
long versioncmp_flags(const char* a, const char* b, long flags)
{
    const std::optional<Version> va = parse(a);
    const std::optional<Version> vb = parse(b);
    if (!va || !vb)
        return 0;
    if (va->has_prerelease && vb->has_prerelease) {
        // b on another pre-release track (differing before a's last ".") is not newer.
        const size_t last_dot = va->prerelease.rfind('.');
        // From "beta.2" the first 4 characters must match, so "beta.3" goes on to the full
        // comparison and gives 1, while "rc.1" gives -1 although it ranks higher. Without a dot
        // the whole pre-release of a is the prefix.
        const size_t k = last_dot == std::string::npos ? va->prerelease.size() : last_dot;
        if (std::strncmp(va->prerelease.c_str(), vb->prerelease.c_str(), k) != 0)
            return -1;
    }
    // With the flag, a release is never offered a pre-release: 1.0.0 against 2.0.0-rc.1 gives -1
    // instead of 1.
    if (!va->has_prerelease && (flags & VERSIONCMP_FLAG_RELEASE_ONLY) && vb->has_prerelease)
        return -1;
    return -compare(*va, *vb);
}

long versioncmp(const char* a, const char* b)
{
    return versioncmp_flags(a, b, 0);
}

long versioncanparse(const char* text)
{
    return parse(text) ? 1 : 0;
}

short kivversion(void)
{
    // Relaxed order is enough because the number stands alone and no other data is published
    // through it.
    return g_version.load(std::memory_order_relaxed);
}

void kivversion_set(short version)
{
    g_version.store(version, std::memory_order_relaxed);
}
