// How asked names meet names on disk: letter case and the composed and decomposed forms.
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/files/pathcache_test_support.h"
#include "kiv/fileops.h"
#include "kiv/sysfile.h"

namespace kiv::test {
namespace {

class CacheNames : public CacheFixture {};

struct NameFound {
    short err;
    std::string name;
    short path;
};

NameFound locate_by_name(const std::string& name, std::vector<t_fourcc> types)
{
    char buffer[MAX_FILENAME_CHARS];
    std::strcpy(buffer, name.c_str());
    NameFound f{0, "", 0};
    t_fourcc type = 0;
    f.err = locatefile_extended(buffer, &f.path, &type, types.data(), static_cast<short>(types.size()));
    f.name = buffer;
    return f;
}

TEST_F(CacheNames, ANameSpelledExactlyWinsOverOnesDifferingInCase)
{
    const short a = file("a/Foo.txt");
    file("a/foo.txt");
    file("a/BAR.txt");
    const short b = file("b/FOO.TXT");
    const short d = file("d/Bar.txt");
    file("d/bar.txt");
    path_build(&g_path_pathlist_default, d, 0);
    search({"a", "b"});
    const struct {
        const char* asked;
        std::vector<t_fourcc> types;
        short path;
        const char* found;
    } cases[] = {
        {"Foo.txt", {}, a, "Foo.txt"},
        {"foo.txt", {}, a, "foo.txt"},
        {"FOO.TXT", {}, b, "FOO.TXT"},  // exact in a later folder beats case-folded in an earlier one
        {"Foo", {kText}, a, "Foo.txt"},
        {"foo", {kText}, a, "foo.txt"},
        {"FOO", {kText}, b, "FOO.TXT"},
        {"Bar.txt", {}, d, "Bar.txt"},  // the default folder, exact only
        {"bar.txt", {}, d, "bar.txt"},
        {"BAR.txt", {}, a, "BAR.txt"},
        {"bAR.TXT", {}, a, "BAR.txt"},  // no exact spelling anywhere: the cache's case-folded match
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& k : cases) {
            const NameFound f = locate_by_name(k.asked, k.types);
            EXPECT_EQ(f.err, 0) << k.asked;
            EXPECT_EQ(f.path, k.path) << k.asked;
            EXPECT_EQ(f.name, k.found) << k.asked;
        }
}

TEST_F(CacheNames, ADecomposedNameOnDiskIsFoundAndOpensEveryTime)
{
    const std::string decomposed = "cafe\xCC\x81";  // "e" and a combining acute accent
    const std::string composed = "caf\xC3\xA9";
    const short n = file("n/" + decomposed + ".txt", "brew");
    search({"n"});
    for (const auto& [asked, types] : std::vector<std::pair<std::string, std::vector<t_fourcc>>>{
             {composed + ".txt", {}}, {decomposed + ".txt", {}}, {composed, {kText}}, {composed + ".txt", {}}}) {
        const NameFound f = locate_by_name(asked, types);
        ASSERT_EQ(f.err, 0) << asked;
        EXPECT_EQ(f.path, n) << asked;
        EXPECT_EQ(f.name, decomposed + ".txt") << asked;
        t_filehandle fh = nullptr;
        ASSERT_EQ(path_opensysfile(f.name.c_str(), f.path, &fh, PATH_READ_PERM), 0) << asked;
        sysfile_close(fh);
    }
}

// Both spellings of one name side by side: the cache hands back the one asked for, byte for
// byte, whichever the folder lists first.
TEST_F(CacheNames, OfAComposedAndADecomposedSpellingInOneFolderTheOneAskedAnswers)
{
    const std::string decomposed = "cafe\xCC\x81";
    const std::string composed = "caf\xC3\xA9";
    const short n = file("n/" + decomposed + ".txt");
    file("n/" + composed + ".txt");
    search({"n"});
    for (const auto& [asked, types, found] : std::vector<std::tuple<std::string, std::vector<t_fourcc>, std::string>>{
             {composed + ".txt", {}, composed + ".txt"},
             {decomposed + ".txt", {}, decomposed + ".txt"},
             {composed, {kText}, composed + ".txt"},
             {decomposed, {kText}, decomposed + ".txt"}}) {
        char buffer[MAX_FILENAME_CHARS];
        std::strcpy(buffer, asked.c_str());
        short path = 0;
        t_fourcc type = 0;
        ASSERT_EQ(pathcache_fast_locatefile(path_getcache(), buffer, &path, &type, types.data(),
                                            static_cast<short>(types.size())),
                  0)
            << asked;
        EXPECT_EQ(path, n) << asked;
        EXPECT_EQ(std::string(buffer), found) << asked;
    }
}

// A default folder holds the file under its decomposed name: the lookup, which asks in
// composed form, finds it under the name on disk.
TEST_F(CacheNames, ADefaultFolderFindsADecomposedNameAskedInEitherForm)
{
    const std::string decomposed = "cafe\xCC\x81";
    const std::string composed = "caf\xC3\xA9";
    const short d = file("d/" + decomposed + ".txt", "brew");
    path_build(&g_path_pathlist_default, d, 0);
    search({});
    for (const auto& [asked, types] : std::vector<std::pair<std::string, std::vector<t_fourcc>>>{
             {composed + ".txt", {}}, {decomposed + ".txt", {}}, {composed, {kText}}, {decomposed, {kText}}}) {
        const NameFound f = locate_by_name(asked, types);
        ASSERT_EQ(f.err, 0) << asked;
        EXPECT_EQ(f.path, d) << asked;
        EXPECT_EQ(f.name, decomposed + ".txt") << asked;
        t_filehandle fh = nullptr;
        ASSERT_EQ(path_opensysfile(f.name.c_str(), f.path, &fh, PATH_READ_PERM), 0) << asked;
        sysfile_close(fh);
    }
}

}  // namespace
}  // namespace kiv::test
