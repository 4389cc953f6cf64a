// Reading and writing back: golden files come out byte for byte, in any process locale.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "test_json_support.h"

namespace {

namespace fs = std::filesystem;

// Reads text and writes the value back in the given layout.
std::string round_trip(const std::string& text, t_atom_long format)
{
    kiv::test::Parsed p;
    kiv::test::parse(text, p);
    EXPECT_EQ(p.err, 0) << p.error;
    if (p.err)
        return "<parse failed>";
    return kiv::test::write_value(p.value, format);
}

struct Golden {
    const char* file;
    t_atom_long format;
};

void expect_goldens_round_trip()
{
    const Golden goldens[] = {
        {"layout.json", 1},  {"layout_oneline.json", 0}, {"empty.json", 1},
        {"values.json", 1},  {"patcher.json", 1},        {"patcher_oneline.json", 0},
    };
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.file);
        const std::string text = kiv::test::read_file(kiv::test::golden_dir() / g.file);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(round_trip(text, g.format), text);
    }
}

TEST(JsonRoundTrip, GoldenFilesComeBackByteForByte)
{
    expect_goldens_round_trip();
}

TEST(JsonRoundTrip, LayoutsConvertIntoEachOther)
{
    const std::string indented = kiv::test::read_file(kiv::test::golden_dir() / "patcher.json");
    const std::string oneline = kiv::test::read_file(kiv::test::golden_dir() / "patcher_oneline.json");
    EXPECT_EQ(round_trip(indented, 0), oneline);
    EXPECT_EQ(round_trip(oneline, 1), indented);
}

TEST(JsonRoundTrip, LooseTextSettlesAfterOneWrite)
{
    const char* texts[] = {
        (R"({"t": true, "f": false, "x": 1.e2, "e": "\u00e9\/", "ff": "a\fb", "big": 1e300, "tiny": -1e-300,)"
         R"( "p": 3.14159265358979323846, "n": [0.1, 1E-7, 12345678.9]})"),
        "[[], {}, [[{}]], \"\\ud83d\\ude00\"]",
        // Message atoms holding control bytes, which are written as \u escapes.
        R"(["$1a\fb", "$1\u0001z", ";\u0002", "\u00241\u0001"])",
    };
    for (const char* text : texts) {
        const std::string once = round_trip(text, 1);
        EXPECT_EQ(round_trip(once, 1), once) << text;
    }
}

// Makes a locale whose decimal point is a comma the numeric locale of the process; false when
// none can be had. Compiles a small one into a private folder when the system has none.
bool use_comma_locale(std::string& made_dir)
{
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_NUMERIC, name))
            return true;
    char tmpl[] = "/tmp/kiv_json_locale_XXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    made_dir = tmpl;
    const std::string source = made_dir + "/comma.src";
    FILE* f = std::fopen(source.c_str(), "w");
    if (!f)
        return false;
    std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
    std::fclose(f);
    // Only the numeric category is defined: localedef warns about the others and still writes it.
    const std::string cmd = "localedef -c -i " + source + " -f ANSI_X3.4-1968 " + made_dir + "/comma >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    setenv("LOCPATH", made_dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "comma") != nullptr;
}

TEST(JsonRoundTrip, NumbersIgnoreTheProcessLocale)
{
    std::string made_dir;
    const bool comma = use_comma_locale(made_dir);
    if (!comma) {
        if (!made_dir.empty())
            fs::remove_all(made_dir);
        GTEST_SKIP() << "no locale with a decimal comma can be had";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");

    expect_goldens_round_trip();
    kiv::test::Parsed p;
    kiv::test::parse("[2.5, 1e3, -0.125]", p);
    ASSERT_EQ(p.err, 0) << p.error;
    atom a{};
    atomarray_getindex(p.array(), 0, &a);
    EXPECT_EQ(a.a_w.w_float, 2.5);
    EXPECT_EQ(kiv::test::write_value(p.value), "[ 2.5, 1000.0, -0.125 ]");

    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    if (!made_dir.empty())
        fs::remove_all(made_dir);
}

}  // namespace
