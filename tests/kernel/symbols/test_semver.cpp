// Semantic version records: parsing, validity, ordering and release.
#include <gtest/gtest.h>

#include <string>

#include "kiv/semver.h"

namespace {

// A record parsed from the text, released when it goes out of scope.
struct Parsed {
    // Declared before `result` because members are initialised in declaration order: the record
    // must be zeroed before `semver_parse` writes into it.
    t_semver v{};
    long result;
    explicit Parsed(const char* text) : result(semver_parse(text, &v)) {}
    // A copy would hold the same text pointers as the original, and both destructors would release
    // them.
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    ~Parsed() { semver_free(&v); }
};

}  // namespace

TEST(Semver, ParseSplitsVersionPrereleaseAndMetadata)
{
    Parsed p("1.2.3-alpha.1+build.5");
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.v.major, 1);
    EXPECT_EQ(p.v.minor, 2);
    EXPECT_EQ(p.v.patch, 3);
    EXPECT_STREQ(p.v.prerelease, "alpha.1");
    EXPECT_STREQ(p.v.metadata, "build.5");
    // A "-" after the "+" belongs to the metadata.
    Parsed q("1.0.0+build-7");
    ASSERT_EQ(q.result, 0);
    EXPECT_EQ(q.v.prerelease, nullptr);
    EXPECT_STREQ(q.v.metadata, "build-7");
    // The first release sets the pointer to null. Later calls depend on that, including the one in
    // the destructor of `q`.
    semver_free(&q.v);
    EXPECT_EQ(q.v.metadata, nullptr);
    semver_free(&q.v);  // a second release is harmless
}

TEST(Semver, ParseAcceptsAndRefuses)
{
    const struct {
        const char* text;
        long result;
        // Starting from 7.7.7 shows which components were written. "1.2x" leaves 1.7.7: the major
        // was stored before the minor was refused, and the patch was never reached. A failed parse
        // can therefore leave a partly changed record.
        int major, minor, patch;  // after parsing into a record holding 7.7.7
    } cases[] = {
        {"1.2.3", 0, 1, 2, 3},
        {"1.2", 0, 1, 2, 7},  // patch keeps its value
        {"4", 0, 4, 7, 7},
        {"1.2.3.4", 0, 1, 2, 3},
        {"1.2.3.4.x", 0, 1, 2, 3},  // nothing after the fourth component is looked at
        {"1..3", 0, 1, 0, 3},       // an empty component reads as 0
        {"1.2.3.x", -1, 1, 2, 3},
        {"1.2x", -1, 1, 7, 7},
        {"1.2_3", -1, 7, 7, 7},
        {"", 0, 0, 7, 7},
        {"2147483647.0.0", 0, 2147483647, 0, 0},
        {"2147483648.0.0", -1, 7, 7, 7},              // does not fit an int
        {"1.12345678901234567890.0", -1, 1, 7, 7},     // 20 digits: refused, not wrapped
        {"1.00000000000000000000000000000000000000000000000001.0", 0, 1, 1, 0},  // 50 digits
        {"1.000000000000000000000000000000000000000000000000001.0", -1, 1, 7, 7},  // 51 digits
        {"01.002.0003", 0, 1, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        t_semver v{7, 7, 7, nullptr, nullptr};
        EXPECT_EQ(semver_parse(c.text, &v), c.result);
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.patch, c.patch);
        semver_free(&v);
    }
    t_semver v{};
    // The two entry points treat null differently: the full parse reports an error, while the
    // version-only parse returns 0.
    EXPECT_EQ(semver_parse(nullptr, &v), -1);
    EXPECT_EQ(semver_parse_version(nullptr, &v), 0);
}

TEST(Semver, Validity)
{
    // The two lengths sit on either side of the limit: 255 characters pass and 256 do not.
    const std::string longest(255, '1');
    const std::string too_long(256, '1');
    const struct {
        std::string text;
        // The check is about characters and length, not structure: "v1.2" and the empty text pass,
        // while an underscore, a space or a slash fails. Null is refused, unlike empty text.
        long valid;
    } cases[] = {
        {"1.2.3-rc.1+Build.5", 1}, {"1.2.3_4", 0}, {"1.2.3 ", 0}, {"v1.2", 1},
        {longest, 1},              {too_long, 0},  {"1.2.3/", 0}, {"", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(semver_is_valid(c.text.c_str()), c.valid) << c.text.size() << " " << c.text.substr(0, 12);
    EXPECT_EQ(semver_is_valid(nullptr), 0);
    t_semver v{};
    EXPECT_EQ(semver_parse(too_long.c_str(), &v), -1);
    // The refused text leaves no metadata behind.
    EXPECT_EQ(v.metadata, nullptr);
}

TEST(Semver, OrderingChain)
{
    // Each version comes before the next.
    const char* chain[] = {"1.0.0",        "1.2.3-alpha", "1.2.3-alpha.1", "1.2.3-alpha.beta", "1.2.3-beta",
                           "1.2.3-rc.2",   "1.2.3-rc.10", "1.2.3",         "1.2.4",            "1.10.0",
                           "2.0.0-0",      "2.0.0-1",     "2.0.0-99999999999999999999", "2.0.0-a", "2.0.0"};
    const size_t n = sizeof chain / sizeof chain[0];
    // All 225 ordered pairs are compared, each version with itself included, so the result must
    // also flip its sign when the arguments are swapped.
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            SCOPED_TRACE(std::string(chain[i]) + " vs " + chain[j]);
            Parsed x(chain[i]);
            Parsed y(chain[j]);
            ASSERT_EQ(x.result, 0);
            ASSERT_EQ(y.result, 0);
            // The position in the chain gives the answer. For "1.2.3-rc.2" at 5 and "1.2.3-rc.10"
            // at 6 it is -1, which needs a comparison by number, since as text "10" would come
            // before "2".
            const long expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(semver_compare(x.v, y.v), expected);
            EXPECT_EQ(semver_gte(x.v, y.v), i >= j ? 1 : 0);
        }
    }
}

TEST(Semver, MetadataNeverCompares)
{
    Parsed a("1.2.3+a");
    Parsed b("1.2.3+b");
    Parsed c("1.2.3");
    EXPECT_EQ(semver_compare(a.v, b.v), 0);
    EXPECT_EQ(semver_compare(a.v, c.v), 0);
    // Greater-or-equal holds both ways, so neither record is ordered ahead of the other.
    EXPECT_EQ(semver_gte(a.v, b.v), 1);
    EXPECT_EQ(semver_gte(b.v, a.v), 1);
    EXPECT_EQ(semver_compare_prerelease(a.v, b.v), 0);
}
