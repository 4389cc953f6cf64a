// Semantic version records: parsing, ordering and release.
#include "kiv/semver.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Turns version text such as 1.2.3-rc.1+b7 into a record and orders records against each other.
// Parsing checks length and characters first, then cuts metadata and prerelease off the end as
// malloc copies and reads what is left as dotted numbers. Ordering settles on major, minor and
// patch before it looks at the prerelease; metadata plays no part. The record holds both copies
// until semver_free releases them, while the comparisons take records by value and only read the
// text they share.
constexpr size_t kMaxText = 256;
constexpr size_t kMaxComponent = 50;
constexpr int kComponents = 4;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool allowed(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

// A malloc copy of the view; null when memory runs out.
char* copy_of(std::string_view s)
{
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return out;
}

// The digits as an int; false when they do not fit.
bool to_int(std::string_view digits, int& value)
{
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        // Checked after every digit, so v is at most INT_MAX before the next multiplication and
        // cannot overflow; 2147483648 is refused at its last digit.
        if (v > INT_MAX)
            return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool all_digits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!is_digit(c))
            return false;
    return true;
}

// Numeric identifiers by value, of any length.
int compare_numbers(std::string_view a, std::string_view b)
{
    // One digit is kept, so "000" becomes "0" rather than an empty view.
    while (a.size() > 1 && a.front() == '0')
        a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0')
        b.remove_prefix(1);
    // Without leading zeros the longer number is the larger (10 over 9), and at equal length text
    // order is numeric order, so no conversion can overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The next dot-separated identifier of s, consumed with its dot.
std::string_view next_identifier(std::string_view& s)
{
    const size_t dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    // "a" and "a." both leave s empty, so a caller must look for the dot before this call to know
    // whether another identifier follows.
    s = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    return id;
}

int compare_triple(const t_semver& x, const t_semver& y)
{
    if (x.major != y.major)
        return x.major < y.major ? -1 : 1;
    if (x.minor != y.minor)
        return x.minor < y.minor ? -1 : 1;
    if (x.patch != y.patch)
        return x.patch < y.patch ? -1 : 1;
    return 0;
}

}  // namespace

long semver_is_valid(const char* text)
{
    if (!text)
        return 0;
    size_t n = 0;
    // The terminator counts towards kMaxText, so 255 characters pass and 256 do not.
    for (; text[n]; ++n)
        if (n + 1 >= kMaxText || !allowed(text[n]))
            return 0;
    return 1;
}

long semver_parse_version(const char* text, t_semver* out)
{
    if (!text)
        return 0;
    std::string_view rest(text);
    int* const stored[] = {&out->major, &out->minor, &out->patch};
    for (int i = 0; i < kComponents; ++i) {
        const size_t dot = rest.find('.');
        const std::string_view component = rest.substr(0, dot);
        if (component.size() > kMaxComponent)
            return -1;
        for (char c : component)
            if (!is_digit(c))
                return -1;
        int value = 0;
        if (!to_int(component, value))
            return -1;
        if (i < 3)
            *stored[i] = value;
        if (dot == std::string_view::npos || i == kComponents - 1)
            return 0;
        rest.remove_prefix(dot + 1);
    }
    return 0;
}

long semver_parse(const char* text, t_semver* out)
{
    if (!semver_is_valid(text))
        return -1;
    std::string_view version(text);
    // The plus goes first because metadata may itself contain a dash: 1.2.3-rc.1+b-7 gives
    // metadata "b-7", then prerelease "rc.1". A field whose mark is absent is not written and
    // keeps the caller's value.
    if (const size_t plus = version.find('+'); plus != std::string_view::npos) {
        out->metadata = copy_of(version.substr(plus + 1));
        if (!out->metadata)
            return -1;
        version = version.substr(0, plus);
    }
    if (const size_t dash = version.find('-'); dash != std::string_view::npos) {
        out->prerelease = copy_of(version.substr(dash + 1));
        if (!out->prerelease)
            return -1;
        version = version.substr(0, dash);
    }
    // version is a view that may end in the middle of text, while semver_parse_version reads up to
    // a terminator.
    char* part = copy_of(version);
    if (!part)
        return -1;
    const long result = semver_parse_version(part, out);
    std::free(part);
    return result;
}

long semver_compare_prerelease(t_semver x, t_semver y)
{
    if (!x.prerelease && !y.prerelease)
        return 0;
    // A release ranks above its own prereleases: 1.0.0-rc is less than 1.0.0.
    if (!y.prerelease)
        return -1;
    if (!x.prerelease)
        return 1;
    std::string_view a(x.prerelease);
    std::string_view b(y.prerelease);
    while (true) {
        const bool a_last = a.find('.') == std::string_view::npos;
        const bool b_last = b.find('.') == std::string_view::npos;
        const std::string_view ia = next_identifier(a);
        const std::string_view ib = next_identifier(b);
        const bool na = all_digits(ia);
        const bool nb = all_digits(ib);
        // A numeric identifier ranks below one with letters or dashes, so alpha.1 comes before
        // alpha.beta.
        if (na != nb)
            return na ? -1 : 1;
        if (na) {
            if (const int c = compare_numbers(ia, ib); c != 0)
                return c;
        } else {
            const size_t n = ia.size() < ib.size() ? ia.size() : ib.size();
            if (const int c = std::memcmp(ia.data(), ib.data(), n); c != 0)
                return c < 0 ? -1 : 1;
            if (ia.size() != ib.size())
                return ia.size() < ib.size() ? -1 : 1;
        }
        // All identifiers so far were equal, so the text that ends first is the lower: alpha comes
        // before alpha.1.
        if (a_last)
            return b_last ? 0 : -1;
        if (b_last)
            return 1;
    }
}

long semver_compare(t_semver x, t_semver y)
{
    if (const int c = compare_triple(x, y); c != 0)
        return c;
    return semver_compare_prerelease(x, y);
}

long semver_gte(t_semver x, t_semver y)
{
    if (const int c = compare_triple(x, y); c != 0)
        return c > 0 ? 1 : 0;
    return semver_compare_prerelease(x, y) >= 0 ? 1 : 0;
}

void semver_free(t_semver* v)
{
    if (!v)
        return;
    // Only the texts are released, not the record itself; the nulls make a second call harmless.
    std::free(v->metadata);
    std::free(v->prerelease);
    v->metadata = nullptr;
    v->prerelease = nullptr;
}
