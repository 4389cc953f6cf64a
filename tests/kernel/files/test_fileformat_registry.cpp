// The file format registry: the built-in rows as start-up makes them, additions, the lookups
// by suffix and type, the type conversions and the suffix operations on names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/files/test_fileformat_support.h"
#include "kiv/fileref.h"
#include "kiv/symbol.h"
#include "support/atoms.h"

namespace {

using kiv::test::filetype_of;
using kiv::test::fcc_text;
using kiv::test::FileFormatTest;
using kiv::test::Posts;
using kiv::test::S;
using kiv::test::L;

// Keeps just the registry's own rows from the recorded posts, in the order posted. A row must hold
// both " -> " and ", flags ", so another line that happens to hold an arrow is not counted.
// AddingRows picks rows by index from this result, so the order has to survive the filter.
std::vector<std::string> format_lines(const Posts& log)
{
    std::vector<std::string> out;
    for (const std::string& line : log.texts())
        if (line.find(" -> ") != std::string::npos && line.find(", flags ") != std::string::npos)
            out.push_back(line);
    return out;
}

TEST(FileFormatStartup, KernelStartUpListsTheBuiltInRowsInOrder)
{
    kiv::test::StartedKernel kernel(6);
    ASSERT_EQ(kernel.result, 0);
    Posts log;
    fileformat_printlist();
    // Ambiguity goes by suffix, not by type: the two .pat rows and the two .help rows are marked,
    // while .qvb shares the type kivb with .pat and stays at 0. The order matters beyond this
    // test, because lookups answer with the first matching row and AddingRows expects .qvf at
    // index 11 of these 20 rows.
    const std::vector<std::string> expected = {
        ".txt -> TEXT, flags 0, ambiguous 0",         ".qvo -> iLaX, flags 0, ambiguous 0",
        ".qve -> iLaF, flags 0, ambiguous 0",         ".qve64 -> qv64, flags 0, ambiguous 0",
        ".app -> APPL, flags 0, ambiguous 0",         ".qvl_i386 -> ELFI, flags 0, ambiguous 0",
        ".qvl_x86_64 -> ELFX, flags 0, ambiguous 0",  ".qvl_aarch64 -> ELFA, flags 0, ambiguous 0",
        ".pat -> kivb, flags 0, ambiguous 1",         ".qvb -> kivb, flags 0, ambiguous 0",
        ".pat -> TEXT, flags 0, ambiguous 1",         ".qvf -> qv@c, flags 0, ambiguous 0",
        ".help -> kivb, flags 1, ambiguous 1",        ".help -> TEXT, flags 1, ambiguous 1",
        ".kivpat -> JSON, flags 0, ambiguous 0",      ".kivhelp -> JSON, flags 1, ambiguous 0",
        ".kivsnip -> mSnp, flags 0, ambiguous 0",     ".strings -> TEXT, flags 0, ambiguous 0",
        ".aqvd -> aqvd, flags 0, ambiguous 0",        ".kivsnap -> qv@s, flags 0, ambiguous 0",
    };
    EXPECT_EQ(format_lines(log), expected);
}

TEST_F(FileFormatTest, ConversionsBetweenTextTypesAndSymbols)
{
    struct Case {
        const char* text;
        t_fourcc type;
        const char* symbol;
    };
    // The first character lands in the highest byte: "TEXT" is 0x54455854. Short text is padded
    // with spaces (0x20) and long text is cut to four characters. On the way back trailing spaces
    // are dropped, so "ab" survives the round trip, but an inner space stays and four spaces still
    // leave a name of one space.
    const Case cases[] = {
        {"TEXT", 0x54455854, "TEXT"},
        {"ab", 0x61622020, "ab"},
        {"", 0x20202020, " "},
        {"JSONX", 0x4a534f4e, "JSON"},
        {"a b", 0x61206220, "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        t_fourcc type = 0;
        EXPECT_EQ(fileformat_cstrtofiletype(c.text, &type), 0);
        EXPECT_EQ(type, c.type);
        symbol* out = nullptr;
        // The symbol comes back both as the result and through the pointer; the calls further down
        // that pass null show that the pointer is optional.
        EXPECT_EQ(fileformat_filetypetosym(type, &out), gensym(c.symbol));
        EXPECT_EQ(out, gensym(c.symbol));
    }
    t_fourcc type = 0;
    // A null text is converted like an empty one, to four spaces. The type starts at 0, so the
    // check also shows that it was written.
    fileformat_cstrtofiletype(nullptr, &type);
    EXPECT_EQ(type, 0x20202020u);
    fileformat_symtofiletype(gensym("qv@s"), &type);
    EXPECT_EQ(fcc_text(type), "qv@s");
    // A zero byte ends the name; the plain text keeps all four characters.
    EXPECT_EQ(fileformat_filetypetosym(0x41000000, nullptr), gensym("A"));
    EXPECT_EQ(fcc_text(0x61622020), "ab  ");
}

TEST_F(FileFormatTest, SuffixAndDivideOfNames)
{
    struct Case {
        const char* name;
        const char* suffix;
        const char* divided_suffix;
        const char* base;
    };
    // The suffix runs from the last dot to the end, and dividing follows the same dot except when
    // it is the first character: ".profile" then keeps its whole name as base and has an empty
    // suffix. A slash does not end the search, so "dir.d/file" is split inside the folder's name;
    // a path has to be reduced to its file name before these calls.
    const Case cases[] = {
        {"a.txt", ".txt", ".txt", "a"},
        {".profile", ".profile", "", ".profile"},
        {"noext", "", "", "noext"},
        {"x.kivpat.xml", ".xml", ".xml", "x.kivpat"},
        {"dir.d/file", ".d/file", ".d/file", "dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char suffix[FILEFORMAT_MAX_SUFFIX];
        const char* dot = fileformat_suffix(c.name, suffix);
        EXPECT_STREQ(suffix, c.suffix);
        // The result points into the caller's own name, at the last dot, and is null when there is
        // no dot. It is therefore valid only as long as that name is.
        EXPECT_EQ(dot, c.suffix[0] ? std::strrchr(c.name, '.') : nullptr);
        char base[2048];
        fileformat_divide(c.name, suffix, base);
        EXPECT_STREQ(suffix, c.divided_suffix);
        EXPECT_STREQ(base, c.base);
    }
    // A suffix is cut to 63 characters.
    const std::string long_name = "a." + std::string(100, 'x');
    char suffix[FILEFORMAT_MAX_SUFFIX];
    fileformat_suffix(long_name.c_str(), suffix);
    // The suffix is 101 characters long, the dot and 100 x's, of which the dot and 62 x's are
    // kept.
    EXPECT_EQ(std::strlen(suffix), 63u);
}

TEST_F(FileFormatTest, DoubleSuffixOfXmlNames)
{
    struct Case {
        const char* name;
        long answer;
        const char* suffix;
    };
    // An .xml name is widened by one earlier dot only: "a.b.c.XML" gives ".c.XML", not ".b.c.XML".
    // The ending is matched in either case and keeps its spelling. On the answer 0 the buffer
    // still holds the plain suffix.
    const Case cases[] = {
        {"x.kivpat.xml", 1, ".kivpat.xml"},
        {"a.b.c.XML", 1, ".c.XML"},
        {"plain.xml", 0, ".xml"},
        {"x.kivpat.txt", 0, ".txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char suffix[FILEFORMAT_MAX_SUFFIX];
        // The double-suffix test reads the buffer as well as the name, so the plain suffix has to
        // be put there first.
        fileformat_suffix(c.name, suffix);
        EXPECT_EQ(fileformat_isxml_doublesuffix(c.name, suffix), c.answer);
        EXPECT_STREQ(suffix, c.suffix);
    }
    // The earlier dot is looked for in the first 511 characters only.
    const std::string far = std::string(520, 'a') + ".b.xml";
    // The dot before "b" stands at index 520, beyond the searched part. The answer 0 leaves ".xml"
    // in the buffer, which the next call needs as its input.
    char suffix[FILEFORMAT_MAX_SUFFIX] = ".xml";
    EXPECT_EQ(fileformat_isxml_doublesuffix(far.c_str(), suffix), 0);
    // Here the earlier dot is at index 1 and is found. The double suffix would have 606 characters
    // (2 + 600 + 4), so it is cut to 63 like a plain one.
    const std::string near = "a.b" + std::string(600, 'c') + ".xml";
    EXPECT_EQ(fileformat_isxml_doublesuffix(near.c_str(), suffix), 1);
    EXPECT_EQ(std::strlen(suffix), 63u);
}

TEST_F(FileFormatTest, LookupsBySuffixIgnoreCase)
{
    EXPECT_EQ(fileformat_suffixtotype(gensym(".TXT")), filetype_of("TEXT"));
    // Two rows have this suffix, kivb and TEXT; the one registered first answers.
    EXPECT_EQ(fileformat_suffixtotype(gensym(".pat")), filetype_of("kivb"));
    EXPECT_EQ(fileformat_suffixtotype(gensym(".nope")), 0u);
    EXPECT_EQ(fileformat_suffixtodesc(gensym(".QVF")), gensym("Collective"));
    // An empty symbol means that the row exists without a description, whereas null, as for .nope
    // below, means that no row has the suffix.
    EXPECT_EQ(fileformat_suffixtodesc(gensym(".pat")), gensym(""));
    EXPECT_EQ(fileformat_suffixtodesc(gensym(".nope")), nullptr);
    // The answer follows the row's flags: .kivpat has flags 0 and gives 1, .kivhelp has flags 1
    // and gives 0. An unregistered suffix also gives 0, so 0 alone does not prove that a row
    // exists.
    EXPECT_EQ(fileformat_subok(gensym(".kivpat")), 1);
    EXPECT_EQ(fileformat_subok(gensym(".kivhelp")), 0);
    EXPECT_EQ(fileformat_subok(gensym(".nope")), 0);
    EXPECT_EQ(fileformat_getflags("a.HELP"), 1);
    EXPECT_EQ(fileformat_getflags("a.txt"), 0);

    t_fourcc type = 0;
    EXPECT_EQ(fileformat_type("Foo.TXT", &type), 1);
    EXPECT_EQ(type, filetype_of("TEXT"));
    EXPECT_EQ(fileformat_type("Foo", &type), 0);
    symbol* suffix = nullptr;
    const t_fileformat_row* row = fileformat_typelist_findtype("Foo.KIVPAT", &suffix);
    ASSERT_NE(row, nullptr);
    // The suffix handed back has the registered spelling, not that of the name, so it can be
    // compared as a symbol.
    EXPECT_EQ(suffix, gensym(".kivpat"));
    EXPECT_EQ(row->type, filetype_of("JSON"));
}

TEST_F(FileFormatTest, LookupsByTypeInRegistrationOrder)
{
    // The calls are told no array length, so the caller has to bring enough room for the matches.
    symbol* suffixes[64];
    symbol* descriptions[64];
    long count = -1;
    EXPECT_EQ(fileformat_typetosuffix_description(filetype_of("JSON"), suffixes, descriptions, &count), 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(suffixes[0], gensym(".kivpat"));
    EXPECT_EQ(suffixes[1], gensym(".kivhelp"));
    EXPECT_EQ(descriptions[1], gensym("Kiv 5 help file"));
    // The four rows are .txt, .pat, .help and .strings; ambiguous rows count like the others.
    EXPECT_EQ(fileformat_typetosuffix(filetype_of("TEXT"), suffixes, &count), 4);
    EXPECT_EQ(fileformat_typetosuffix(filetype_of("none"), suffixes, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(fileformat_typetofirstsuffix(filetype_of("kivb"), nullptr), gensym(".pat"));
    // An unknown type gives the empty symbol, not null, unlike the description lookup for an
    // unknown suffix.
    EXPECT_EQ(fileformat_typetofirstsuffix(filetype_of("none"), nullptr), gensym(""));

    struct Case {
        const char* name;
        const char* type;
        long answer;
    };
    // A name without a suffix could be of any registered type, so "noext" maps to JSON but not to
    // the unregistered "none". A name with a suffix maps only if one of its rows has the type.
    const Case cases[] = {
        {"a.kivpat", "JSON", 1}, {"a.KIVHELP", "JSON", 1}, {"a.txt", "JSON", 0},
        {"noext", "JSON", 1},    {"noext", "none", 0},     {"a.txt", "none", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.type);
        EXPECT_EQ(fileformat_suffixcouldmap(c.name, filetype_of(c.type)), c.answer);
    }
}

TEST_F(FileFormatTest, AddingRows)
{
    // The same suffix and type again: only the description changes.
    fileformat_add(gensym(".TXT"), gensym("TEXT"), 0, gensym("Plain text"), gensym(""));
    EXPECT_EQ(fileformat_suffixtodesc(gensym(".txt")), gensym("Plain text"));
    symbol* suffixes[64];
    long count = 0;
    EXPECT_EQ(fileformat_typetosuffix(filetype_of("TEXT"), suffixes, &count), 4);

    // A new type for a registered suffix makes both rows ambiguous.
    fileformat_add(gensym(".qvf"), gensym("ZIPf"), 0, nullptr, gensym(""));
    Posts log;
    fileformat_printlist();
    const auto lines = format_lines(log);
    // The 20 start-up rows and one new row: re-adding .TXT above made none. The old .qvf row keeps
    // its place at index 11 and only its mark changes, while the new row goes to the end.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[11], ".qvf -> qv@c, flags 0, ambiguous 1");
    EXPECT_EQ(lines[20], ".qvf -> ZIPf, flags 0, ambiguous 1");

    // A suffix longer than 63 characters is cut.
    const std::string long_suffix = "." + std::string(80, 'y');
    fileformat_add(gensym(long_suffix.c_str()), gensym("yyyy"), 0, nullptr, gensym(""));
    EXPECT_EQ(fileformat_typetofirstsuffix(filetype_of("yyyy"), nullptr), gensym(long_suffix.substr(0, 63).c_str()));
}

TEST_F(FileFormatTest, FileformatMessageAddsRowsAndKinds)
{
    // The order is suffix, type, flags, description, and then the names of file kinds. The type
    // joins both kinds here, and the first one listed names the kind of "x.abc".
    atom full[] = {S(".abc"), S("ABCf"), L(1), S("ABC file"), S("abckind"), S("otherkind")};
    EXPECT_EQ(fileformat_message(nullptr, gensym("fileformat"), 6, full), 0);
    EXPECT_EQ(fileformat_suffixtotype(gensym(".abc")), filetype_of("ABCf"));
    EXPECT_EQ(fileformat_suffixtodesc(gensym(".abc")), gensym("ABC file"));
    EXPECT_EQ(fileformat_getflags("x.abc"), 1);
    symbol* kind = nullptr;
    EXPECT_EQ(filekind_getname_fromfilename("x.abc", 0, &kind), 0);
    EXPECT_EQ(kind, gensym("abckind"));
    long count = 0;
    t_fourcc* types = nullptr;
    char owned = 0;
    EXPECT_EQ(filekind_getfiletypes(gensym("otherkind"), &count, &types, &owned), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(types[0], filetype_of("ABCf"));
    // The list of types was allocated for the caller, who has to free it.
    sysmem_freeptr(types);

    // Suffix and type are the least that the message accepts; a missing description is stored as
    // the empty symbol.
    atom bare[] = {S(".def"), S("DEFf")};
    EXPECT_EQ(fileformat_message(nullptr, gensym("fileformat"), 2, bare), 0);
    EXPECT_EQ(fileformat_suffixtodesc(gensym(".def")), gensym(""));

    // A number in place of the suffix is refused with a nonzero result, and so is a suffix without
    // a type.
    atom bad[] = {L(3), S("DEFf")};
    EXPECT_NE(fileformat_message(nullptr, gensym("fileformat"), 2, bad), 0);
    EXPECT_NE(fileformat_message(nullptr, gensym("fileformat"), 1, bare), 0);
}

TEST_F(FileFormatTest, TypeDirectedSuffixAndStripping)
{
    const t_fourcc json[] = {filetype_of("JSON")};
    const t_fourcc text[] = {filetype_of("TEXT")};
    struct Case {
        const char* name;
        const t_fourcc* types;
        short count;
        long force;
        const char* suffix;
        const char* stripped;
    };
    // With no types given, .xml is still recognized but .txt is not. With JSON given, .xml is
    // reported yet not stripped. The .kivhelp row has flags 1, so its suffix is reported but plain
    // stripping leaves it on, and only the forced call removes it. The reported suffix has the
    // registered spelling: "a.TXT" gives ".txt".
    const Case cases[] = {
        {"x.kivpat.xml", json, 1, 0, ".xml", "x.kivpat.xml"},
        {"x.kivpat.xml", nullptr, 0, 0, ".xml", "x.kivpat"},
        {"a.txt", nullptr, 0, 0, "", "a.txt"},
        {"a.TXT", text, 1, 0, ".txt", "a"},
        {"a.txt", json, 1, 0, "", "a.txt"},
        {"p.kivhelp", json, 1, 0, ".kivhelp", "p.kivhelp"},
        {"p.kivhelp", json, 1, 1, ".kivhelp", "p"},
        {"p.kivpat", json, 1, 0, ".kivpat", "p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char suffix[FILEFORMAT_MAX_SUFFIX];
        fileformat_typesuffix(c.name, suffix, c.types, c.count);
        EXPECT_STREQ(suffix, c.suffix);
        // Stripping shortens the name in place, so it works on a writable copy and the table stays
        // intact.
        char name[256];
        std::strcpy(name, c.name);
        if (c.force)
            fileformat_stripsuffixnosub(name, c.types, c.count, 1);
        else
            fileformat_stripsuffix(name, c.types, c.count);
        EXPECT_STREQ(name, c.stripped);
    }
    // Once the double suffix is registered for the type, it goes whole.
    fileformat_add(gensym(".kivpat.xml"), gensym("JSON"), 0, nullptr, gensym(""));
    char name[] = "x.kivpat.xml";
    fileformat_stripsuffix(name, json, 1);
    EXPECT_STREQ(name, "x");
}

TEST_F(FileFormatTest, LowerStringLowersAsciiLettersOnly)
{
    // The bytes c3 89 are a capital E with acute accent in UTF-8. Lowering byte by byte with a
    // locale's rules could break such a pair, so both have to come through unchanged. The escape
    // ends before Z, which is no hex digit.
    char text[] = "AbC.\xc3\x89Z9";
    lower_string(text);
    EXPECT_STREQ(text, "abc.\xc3\x89z9");
}

}  // namespace

namespace {

// After start-up, file references ask the registry: a folder with a registered suffix is a
// package of that row's type, and a file's type comes from its suffix.
TEST(FileFormatStartup, FileReferencesAskTheRegistryAfterStartUp)
{
    kiv::test::StartedKernel kernel(6);
    ASSERT_EQ(kernel.result, 0);
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    char folder_template[] = "/tmp/kiv_fileref_registry_XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    const std::string root = folder_template;
    const std::string bundle = root + "/doc.kivpat";
    const std::string text = root + "/notes.txt";
    ASSERT_EQ(mkdir(bundle.c_str(), 0700), 0);
    FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("hello\n", f);
    std::fclose(f);

    t_fileref ref{};
    ASSERT_EQ(fileref_frompath(&ref, 0, bundle.c_str()), 0);
    EXPECT_EQ(fileref_ispackage(&ref), 1);
    EXPECT_EQ(ref.type, filetype_of("JSON"));
    char extension[MAX_FILENAME_CHARS] = "x";
    t_fourcc type = 0;
    EXPECT_EQ(fileformat_ispackage(&ref, extension, &type), 1);
    // The extension comes without its dot, unlike the suffixes elsewhere in the registry.
    EXPECT_STREQ(extension, "kivpat");
    EXPECT_EQ(type, filetype_of("JSON"));
    t_fileref file{};
    ASSERT_EQ(fileref_frompath(&file, 0, text.c_str()), 0);
    EXPECT_EQ(fileref_getfiletype(&file, 0), filetype_of("TEXT"));
    // Both outputs still hold "kivpat" and JSON from the call before, so the next two checks show
    // that a negative answer clears them.
    EXPECT_EQ(fileformat_ispackage(&file, extension, &type), 0);
    EXPECT_STREQ(extension, "");
    EXPECT_EQ(type, 0u);

    // rmdir removes only empty folders, so the file and the package go before the root.
    std::remove(text.c_str());
    rmdir(bundle.c_str());
    rmdir(root.c_str());
}

}  // namespace

namespace {

// Lookups on another thread while the main thread adds rows and sniffers: every answer is
// the registry's before or after an addition, and no list is read while it moves (run under
// ThreadSanitizer and AddressSanitizer).
TEST_F(FileFormatTest, LookupsOnAnyThreadWhileRowsAreAdded)
{
    constexpr int kAdded = 1500;
    // Filled before the reader starts and not changed afterwards, since both threads use the
    // vector without a lock.
    std::vector<symbol*> suffixes;
    for (int i = 0; i < kAdded; ++i)
        suffixes.push_back(gensym((".race" + std::to_string(i)).c_str()));
    symbol* const txt = gensym(".txt");
    symbol* const raced = gensym("RACE");
    symbol* const description = gensym("raced");
    std::atomic<bool> done{false};
    std::atomic<long> wrong{0};
    std::atomic<long> rounds{0};
    std::thread reader([&] {
        // The start of a RIFF file of form WAVE. The answer is not checked: sniffing it makes the
        // reader walk the sniffers while the main thread installs more.
        const unsigned char wave[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        while (!done.load()) {
            if (fileformat_suffixtotype(txt) != filetype_of("TEXT"))
                ++wrong;
            // Up to 1500 rows get this type, so the lookup has to stop at the 64 entries that fit
            // here.
            symbol* found[64];
            long count = 0;
            fileformat_typetosuffix(filetype_of("RACE"), found, &count);
            // Following each symbol to its name would expose an entry read while the list moved: a
            // proper one is ".race" and a number, with 'r' at index 1.
            for (long i = 0; i < count; ++i)
                if (found[i]->name[1] != 'r')
                    ++wrong;
            // An ambiguous row is sniffed: the missing file leaves the row's own type.
            t_fourcc type = 0;
            fileformat_filetype("missing.race0", 0, &type, nullptr, 0, 1);
            // Zero is right until .race0 is added. Afterwards its RACE row comes before its TEXT
            // row and so decides the type.
            if (type && type != filetype_of("RACE"))
                ++wrong;
            fileformat_sniffdata(wave, sizeof wave, &type, nullptr, 0);
            // This suffix, .race1499, is added last, so the description is null for nearly the
            // whole run and the expected symbol after that; nothing else may be seen.
            symbol* said = fileformat_suffixtodesc(suffixes.back());
            if (said && said != description)
                ++wrong;
            ++rounds;
        }
    });
    // Waits for one full round of lookups, so that the additions overlap a reader already at work
    // instead of ending before it starts.
    while (rounds.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < kAdded; ++i) {
        fileformat_add(suffixes[size_t(i)], raced, 0, description, nullptr);
        // Another row with the same suffix marks both ambiguous.
        if (i % 100 == 0)
            fileformat_add(suffixes[size_t(i)], gensym("TEXT"), 0, nullptr, nullptr);
        // Runs for eight values of i, 0 to 1400, and installs sniffers for the types S100 to S107,
        // each exactly four characters.
        if (i % 200 == 0)
            fileformat_installsniffer(filetype_of(("S" + std::to_string(100 + i / 200)).c_str()), fileformat_sniff_pattern, 0,
                                      nullptr);
    }
    // Set only after the last addition; the join then makes sure that no lookup is running when
    // the counters are checked.
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(rounds.load(), 0);
    // 1499 is no multiple of 100, so this suffix has the RACE row alone.
    EXPECT_EQ(fileformat_suffixtotype(suffixes.back()), filetype_of("RACE"));
}

}  // namespace
