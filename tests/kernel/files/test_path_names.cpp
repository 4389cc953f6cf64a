// Path-name text: dot components, styles, separators, last names and plug-in name escapes.
#include <gtest/gtest.h>

#include <string>

#include "files/path_names.h"
#include "kiv/path.h"

namespace {

// One call of path_normalize: in is copied to a buffer that the call rewrites in place, and out is
// what the buffer must hold afterwards.
struct NormalizeCase {
    const char* in;
    char sep;
    short result;
    const char* out;
};

TEST(PathNormalize, CollapsesDotsAndRefusesClimbsAboveTheFirstComponent)
{
    const std::string long_part(600, 'n');
    // Doubled and final separators go only when a dot component causes a rewrite:
    // "Disk:/a//b/../c" becomes "Disk:/a/c", but "Disk:/a//b/" keeps both. In "Disk:/a/../../b"
    // the first ".." removes a, the second would remove the volume, so the result is -1 and an
    // empty buffer.
    const NormalizeCase cases[] = {
        {"Disk:/a/./b/", '/', 0, "Disk:/a/b"},
        {"Disk:/a/..", '/', 0, "Disk:/"},
        {"./a/../b", '/', 0, "./b"},
        {"/Users/user/../x", '/', 0, "/Users/x"},
        {"Disk:/a//b/../c", '/', 0, "Disk:/a/c"},
        {"/a/.", '/', 0, "/a"},
        {"/a/..", '/', 0, "/"},
        // No dot component: left exactly as it is.
        {"Disk:/a//b/", '/', 0, "Disk:/a//b/"},
        {"../a", '/', 0, "../a"},
        {"Disk:a:..:b", ':', 0, "Disk:b"},
        {"Disk:\\a\\.\\b", '\\', 0, "Disk:\\a\\b"},
        // Above the volume, the boot root, the relative or the home prefix: refused, emptied.
        {"Disk:/../a", '/', -1, ""},
        {"./../a", '/', -1, ""},
        {"~/../x", '/', -1, ""},
        {"/..", '/', -1, ""},
        {"Disk:/a/../../b", '/', -1, ""},
    };
    for (const NormalizeCase& c : cases) {
        char buf[MAX_PATH_CHARS];
        std::snprintf(buf, sizeof(buf), "%s", c.in);
        EXPECT_EQ(path_normalize(buf, c.sep), c.result) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    char buf[MAX_PATH_CHARS];
    std::snprintf(buf, sizeof(buf), "Disk:/%s/./x", long_part.c_str());
    EXPECT_EQ(path_normalize(buf, '/'), 0);
    // The "." makes the call rewrite the name, and a rewritten component keeps at most 511
    // characters: of the 600 letters n, 511 remain, and "/x" still follows.
    EXPECT_EQ(std::string(buf), "Disk:/" + long_part.substr(0, 511) + "/x");
}

TEST(PathStyle, StyleAndSeparatorFollowTheFirstSeparators)
{
    // Style and separator are separate decisions. "Disk:\a" has style 4 but the separator ':', and
    // "a\b" has no style (-1) although its separator is a backslash. A colon directly followed by
    // a slash counts as slash style.
    const struct {
        const char* name;
        short style;
        char sep;
    } cases[] = {
        {"a/b:c", 3, '/'},    {"Disk:/a", 3, '/'},  {"Disk:\\a", 4, ':'}, {"Disk:a:b", 2, ':'},
        {"abc", -1, 0},       {"a\\b", -1, '\\'},   {"", -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_getstyle(c.name), c.style) << c.name;
        EXPECT_EQ(path_getseparator(c.name), c.sep) << c.name;
    }
}

TEST(PathLastName, LastNameAndSplitIgnoreAFinalSeparator)
{
    // The two functions differ on a name without a folder part: for "name", path_lastname gives
    // "name", while path_splitnames puts it in the folder and leaves the last name empty.
    const struct {
        const char* name;
        const char* last;
        const char* folder;
        const char* split_last;
    } cases[] = {
        {"Disk:/a/b", "b", "Disk:/a", "b"},
        {"Disk:/a/b/", "b", "Disk:/a", "b"},
        {"Disk:/a", "a", "Disk:", "a"},
        {"name", "name", "name", ""},
        {"name:", "name", "name", ""},
        {"/", "", "", ""},
        {"", "", "", ""},
        {"a\\b", "b", "a", "b"},
    };
    for (const auto& c : cases) {
        // All three buffers start with junk, so an expected empty string proves that the function
        // wrote it.
        char last[MAX_PATH_CHARS] = "junk";
        char folder[MAX_PATH_CHARS] = "junk";
        char split_last[MAX_PATH_CHARS] = "junk";
        path_lastname(c.name, last);
        path_splitnames(c.name, folder, split_last);
        EXPECT_STREQ(last, c.last) << c.name;
        EXPECT_STREQ(folder, c.folder) << c.name;
        EXPECT_STREQ(split_last, c.split_last) << c.name;
    }
}

TEST(PathPlugName, EscapesSeparatorsAndReadsEscapesBack)
{
    char out[MAX_PATH_CHARS];
    path_sanitizeplugname("Dev/Syn:th\\x&y", out);
    // Slash, colon and backslash become their decimal character codes, 47, 58 and 92. The
    // ampersand in "x&y" passes through as it is, and reading back leaves it alone because no "#"
    // follows it.
    EXPECT_STREQ(out, "Dev&#47;Syn&#58;th&#92;x&y");
    char back[MAX_PATH_CHARS];
    path_desanitizeplugname(out, back);
    EXPECT_STREQ(back, "Dev/Syn:th\\x&y");
    path_sanitizeplugname(nullptr, out);
    EXPECT_STREQ(out, "");

    // The code is cut to one byte: 321 is 256 + 65, so "&#321;" gives the same "A" as "&#65;".
    // Anything that is not a complete escape is copied character by character.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&#65;&#321;", "AA"},             // the low byte of the code
        {"a&#47b", "a&#47b"},              // no ";": copied
        {"&#;&x;&", "&#;&x;&"},            // no number: copied
        {"&#99999999999999999999;z", "\xFFz"},  // huge numbers do not overflow the reader
    };
    for (const auto& c : cases) {
        path_desanitizeplugname(c.in, back);
        EXPECT_STREQ(back, c.out) << c.in;
    }
    // A long name is cut between escapes, never overflowing the buffer.
    const std::string slashes(1000, '/');
    path_sanitizeplugname(slashes.c_str(), out);
    // Each slash takes five characters as "&#47;". The result holds 409 whole escapes, 2045
    // characters, and the remaining slashes are dropped rather than leaving half an escape at the
    // end.
    EXPECT_EQ(std::string(out).size(), 409u * 5);
}

TEST(PathNameTests, RelativeKindsSeparatorsAndFinalSeparator)
{
    // kind is 1 for a leading colon, 2 for a leading "./" or ".\" and 0 otherwise; ".a" is an
    // ordinary name. flag is 1 for a colon, a backslash or a leading slash, and stays 0 when
    // slashes occur only further in, as in "a/b" and "./a".
    const struct {
        const char* name;
        short relative;
        short kind;
        bool has;
        short flag;
    } cases[] = {
        {":a", 1, 1, true, 1}, {"./a", 1, 2, true, 0}, {".\\a", 1, 2, true, 1}, {"/a", 0, 0, true, 1},
        {"a/b", 0, 0, true, 0}, {"a:b", 0, 0, true, 1}, {"abc", 0, 0, false, 0}, {".a", 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        // Both outputs start at 9, a value no case expects, so they must be written even when the
        // answer is no.
        short kind = 9;
        short flag = 9;
        EXPECT_EQ(path_nameisrelative(c.name, &kind), c.relative) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(path_namehasseparators(c.name, &flag), c.has) << c.name;
        EXPECT_EQ(flag, c.flag) << c.name;
    }
    EXPECT_EQ(path_nameisrelative(":a", nullptr), 1);

    // A name that already ends in a separator is kept, even if the style asks for another one. An
    // unknown style such as 77 falls back to the slash, and an empty name stays empty.
    const struct {
        const char* name;
        long style;
        const char* out;
    } finals[] = {
        {"Disk:a", PATH_STYLE_COLON, "Disk:a:"}, {"Disk:/a/", PATH_STYLE_COLON, "Disk:/a/"},
        {"a", PATH_STYLE_BACKSLASH, "a\\"},      {"a", PATH_STYLE_DEFAULT, "a/"},
        {"a", 77, "a/"},                         {"", PATH_STYLE_SLASH, ""},
    };
    for (const auto& c : finals) {
        char buf[MAX_PATH_CHARS];
        std::snprintf(buf, sizeof(buf), "%s", c.name);
        path_finalseparator(buf, c.style);
        EXPECT_STREQ(buf, c.out) << c.name << " " << c.style;
    }
}

TEST(PathNameTests, ProductFolderBaseNames)
{
    EXPECT_STREQ(path_userkivfolderbasename(), "Kiv 8");
    // Compares the pointers, not the text: repeated calls return the same storage.
    EXPECT_EQ(path_userkivfolderbasename(), path_userkivfolderbasename());
    EXPECT_STREQ(path_userkivfolderbasename_previousversion(), "Kiv 7");
}

}  // namespace
