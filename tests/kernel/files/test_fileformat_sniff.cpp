// Finding a type from content and from a file on disk: the built-in sniffers, defined
// sniffers, ambiguous suffixes, folders and packages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "kernel/files/test_files_support.h"
#include "kernel/files/test_fileformat_support.h"
#include "kiv/symbol.h"
#include "support/atoms.h"

namespace {

using kiv::test::F;
using kiv::test::filetype_of;
using kiv::test::fcc_text;
using kiv::test::FileFormatTest;
using kiv::test::L;
using kiv::test::S;
using kiv::test::TempFolder;
using kiv::test::write_file;

// The bytes of a literal, zero bytes included.
template <size_t N>
std::string B(const char (&text)[N])
{
    return std::string(text, N - 1);
}

std::string sniffed(const std::string& bytes, const std::vector<const char*>& list = {})
{
    std::vector<t_fourcc> types;
    for (const char* t : list)
        types.push_back(filetype_of(t));
    t_fourcc type = 0;
    if (!fileformat_sniffdata(bytes.data(), static_cast<t_atom_long>(bytes.size()), &type, types.data(),
                              static_cast<short>(types.size())))
        return "none";
    return fcc_text(type);
}

TEST_F(FileFormatTest, BuiltInSniffersOnData)
{
    struct Case {
        std::string bytes;
        std::vector<const char*> list;
        const char* type;
    };
    const Case cases[] = {
        {"", {}, "TEXT"},
        {"GI", {}, "TEXT"},
        {"GI", {"GIFf"}, "GIFf"},
        {B("GIF89a\x01\x02"), {}, "GIFf"},
        {"hello\tworld\r\n", {}, "TEXT"},
        // The text test reads 16 bytes only.
        {std::string(16, 'a') + B("\x01"), {}, "TEXT"},
        {B("\x03\x00\x01\x02"), {}, "kivb"},
        {B("qv@c\x00\x01"), {}, "qv@c"},
        {B("FORM\x01\x02\x03\x04" "AIFC\x80"), {}, "AIFF"},
        {B("FORM\x01\x02\x03\x04" "AIFF"), {}, "AIFF"},
        {B(".snd\x80"), {}, "NxTS"},
        {B("RIFF\x80\x80\x80\x80WAVEfmt"), {}, "WAVE"},
        {B("MThd\x00\x00\x00\x06"), {}, "Midi"},
        {B("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00"), {}, "JPEG"},
        {B("\x00\x00\x01\x00moov\x80"), {}, "MooV"},
        {B("\x00\x00\x01\x00moox\x80"), {}, "none"},
        // A file shorter than a pattern is tested on the bytes it has: four or fewer bytes
        // that are not text match the four leading wildcards of the movie pattern.
        {B("\x02\x01"), {}, "MooV"},
        {B("\x02\x01"), {"kivb"}, "none"},
        // The list is walked once per type in order.
        {"plain", {"kivb", "TEXT"}, "TEXT"},
        {"plain", {"JPEG"}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(sniffed(c.bytes, c.list), c.type);
    }
}

TEST_F(FileFormatTest, DefinedSniffers)
{
    // Characters, integers (low 16 bits), "*" and other atoms (any byte) make the pattern.
    atom message[] = {S("ZZab"), S("Z"), L(0x10000 + 'z'), S("*"), F(1.5), L(0x21)};
    EXPECT_EQ(fileformat_definesniffer(nullptr, gensym("definesniffer"), 6, message), 0);
    EXPECT_EQ(sniffed(B("Zz\x01\x02!"), {"ZZab"}), "ZZab");
    EXPECT_EQ(sniffed(B("Zy\x01\x02!"), {"ZZab"}), "none");

    // A type with no pattern installs a sniffer that never answers and keeps its place.
    atom silent[] = {S("QQQQ")};
    EXPECT_EQ(fileformat_definesniffer(nullptr, gensym("definesniffer"), 1, silent), 0);
    atom later[] = {S("QQQQ"), S("Q")};
    fileformat_definesniffer(nullptr, gensym("definesniffer"), 2, later);
    EXPECT_EQ(sniffed(B("Q\x01"), {"QQQQ"}), "none");

    // Not a type first, or nothing: no sniffer.
    atom numeric[] = {L(1), S("N")};
    EXPECT_EQ(fileformat_definesniffer(nullptr, gensym("definesniffer"), 2, numeric), 0);
    EXPECT_EQ(fileformat_definesniffer(nullptr, gensym("definesniffer"), 0, nullptr), 0);
    EXPECT_EQ(sniffed(B("N\x01"), {"    "}), "none");
}

TEST_F(FileFormatTest, InstalledSnifferKeepsItsType)
{
    const short first[] = {'A'};
    const short second[] = {'B'};
    fileformat_installsniffer(filetype_of("ABAB"), fileformat_sniff_pattern, 1, first);
    fileformat_installsniffer(filetype_of("ABAB"), fileformat_sniff_pattern, 1, second);
    EXPECT_EQ(sniffed(B("A\x01"), {"ABAB"}), "ABAB");
    EXPECT_EQ(sniffed(B("B\x01"), {"ABAB"}), "none");
}

TEST_F(FileFormatTest, LongPatternIsCutToTheWindow)
{
    // Pattern of 300 elements: only the first 256 are kept and compared.
    std::vector<short> pattern(300, 'p');
    pattern[280] = 'q';
    fileformat_installsniffer(filetype_of("LONG"), fileformat_sniff_pattern, 300, pattern.data());
    std::string bytes(300, 'p');
    bytes[0] = 'p';
    bytes.push_back('\x01');
    EXPECT_EQ(sniffed(bytes, {"LONG"}), "LONG");

    TempFolder folder;
    write_file(folder.file("long.bin"), bytes);
    t_fourcc type = 0;
    const t_fourcc list[] = {filetype_of("LONG")};
    EXPECT_EQ(fileformat_sniff(folder.file("long.bin").c_str(), 0, &type, list, 1), 1);
    EXPECT_EQ(fcc_text(type), "LONG");
}

class FileTypeOnDisk : public FileFormatTest {
protected:
    std::string type_of(const std::string& name, long sniff, std::vector<const char*> list = {})
    {
        std::vector<t_fourcc> types;
        for (const char* t : list)
            types.push_back(filetype_of(t));
        t_fourcc type = 0xdeadbeef;
        const long answer = fileformat_filetype(folder.file(name).c_str(), 0, &type, types.data(),
                                                static_cast<short>(types.size()), sniff);
        if (!answer)
            return "none";
        return type ? fcc_text(type) : "zero";
    }

    TempFolder folder;
};

TEST_F(FileTypeOnDisk, TypesFromNamesAndContent)
{
    write_file(folder.file("Foo.TXT"), "x");
    write_file(folder.file("text.pat"), "max v2;\n");
    write_file(folder.file("bin.pat"), std::string("\x02\x00\xff\xfe", 4));
    write_file(folder.file("neither.pat"), std::string("\x01\x01\x01", 3));
    write_file(folder.file("a.kivpat.xml"), "{}");
    write_file(folder.file("noext_text"), "hello");
    write_file(folder.file("noext_gif"), "GIF89a\x01");
    write_file(folder.file("empty"), "");
    write_file(folder.file("x.unknown"), "plain");
    ASSERT_EQ(::mkdir(folder.file("v1.2").c_str(), 0700), 0);
    write_file(folder.file("v1.2/noext_gif"), "GIF89a\x01");
    fileformat_add(gensym(".kivpat.xml"), gensym("JSON"), 0, nullptr, gensym(""));
    struct Case {
        const char* name;
        long sniff;
        std::vector<const char*> list;
        const char* type;
    };
    const Case cases[] = {
        {"Foo.TXT", 1, {}, "TEXT"},
        {"text.pat", 1, {}, "TEXT"},
        {"text.pat", 0, {}, "kivb"},
        {"bin.pat", 1, {}, "kivb"},
        {"neither.pat", 1, {}, "kivb"},
        {"a.kivpat.xml", 0, {}, "JSON"},
        {"noext_text", 1, {}, "TEXT"},
        {"noext_gif", 1, {"GIFf"}, "GIFf"},
        {"noext_gif", 0, {}, "none"},
        // A dot in a folder's name makes no suffix of the file's.
        {"v1.2/noext_gif", 0, {}, "none"},
        {"v1.2/noext_gif", 1, {}, "GIFf"},
        {"empty", 1, {}, "TEXT"},
        {"x.unknown", 0, {}, "zero"},
        {"x.unknown", 1, {}, "TEXT"},
        {"missing", 1, {}, "none"},
        {"missing.txt", 1, {}, "TEXT"},
        // A file that cannot be opened for sniffing keeps the first row of its suffix.
        {"missing.pat", 1, {}, "kivb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " sniff " + std::to_string(c.sniff));
        EXPECT_EQ(type_of(c.name, c.sniff, c.list), c.type);
    }
}

TEST_F(FileTypeOnDisk, FoldersAndPackages)
{
    ASSERT_EQ(::mkdir(folder.file("plain").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(folder.file("thing.qvo").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(folder.file("odd.unknown").c_str(), 0700), 0);
    EXPECT_EQ(type_of("plain", 1), "fold");
    EXPECT_EQ(type_of("odd.unknown", 1), "fold");
    EXPECT_EQ(type_of("thing.qvo", 1), "iLaX");

    char suffix[FILEFORMAT_MAX_SUFFIX] = "";
    t_fourcc type = 1;
    EXPECT_EQ(fileformat_ispkg(folder.file("thing.qvo").c_str(), 0, suffix, &type), 1);
    EXPECT_STREQ(suffix, ".qvo");
    EXPECT_EQ(fcc_text(type), "iLaX");
    EXPECT_EQ(fileformat_ispkg(folder.file("plain").c_str(), 0, suffix, &type), 0);
    EXPECT_EQ(type, 0u);
    write_file(folder.file("file.qvo"), "x");
    EXPECT_EQ(fileformat_ispkg(folder.file("file.qvo").c_str(), 0, suffix, &type), 0);

    // Without the folder test a folder is typed by its name.
    t_fourcc by_name = 0;
    EXPECT_EQ(fileformat_filetype_foldertest(folder.file("plain").c_str(), 0, &by_name, nullptr, 0, 0, 0), 0);
}

TEST_F(FileTypeOnDisk, NoRegistryNoType)
{
    write_file(folder.file("a.txt"), "x");
    fileformat_shutdown();
    EXPECT_EQ(type_of("a.txt", 1), "none");
    EXPECT_EQ(fileformat_suffixtotype(gensym(".txt")), 0u);
    EXPECT_EQ(fileformat_typetofirstsuffix(filetype_of("TEXT"), nullptr), gensym(""));
    fileformat_init();
    EXPECT_EQ(type_of("a.txt", 1), "TEXT");
}

}  // namespace
