// File kinds: the kinds the registry makes, "definekind", folder-tied child kinds, the keys of
// files on disk and the lookups by name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/files/test_files_support.h"
#include "kernel/files/test_fileformat_support.h"
#include "kiv/attr.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "support/atoms.h"

namespace {

using kiv::test::F;
using kiv::test::filetype_of;
using kiv::test::FileFormatTest;
using kiv::test::L;
using kiv::test::Posts;
using kiv::test::S;
using kiv::test::TempFolder;
using kiv::test::write_file;

// Checks how files are matched to kinds: by type and suffix, by the folders around a file, and by
// name alone. Tests add kinds with define, which hands the registry the atoms of a "definekind"
// message, or with fileformat_add, and then ask which kind a file gets. kind_of joins the answer
// and its error in one string, so "folder -1" is a name that came together with a failure. gtest
// builds a new fixture for each test, so each has its own folder object, while the expected counts
// rely on the registry starting with its ten built-in kinds.
class FileKind : public FileFormatTest {
protected:
    // The result must be 0 even for an empty or malformed definition, so a test has to look at the
    // registry to see whether the definition took effect.
    void define(std::vector<atom> atoms)
    {
        EXPECT_EQ(filekind_define(nullptr, gensym("definekind"), static_cast<long>(atoms.size()), atoms.data()), 0);
    }

    // The name starts as null, so a lookup that leaves it untouched reads "(null)". An error of
    // any value is shown as " -1".
    std::string kind_of(const std::string& file)
    {
        symbol* name = nullptr;
        const t_kiv_err err = filekind_getname(file.c_str(), 0, &name);
        return std::string(name ? name->name : "(null)") + (err ? " -1" : "");
    }

    TempFolder folder;
};

TEST_F(FileKind, RegistryMakesTheBuiltInKinds)
{
    long count = 0;
    symbol** names = nullptr;
    // The call allocates the array of names and the caller frees it with sysmem_freeptr; the
    // symbols in it are not freed.
    ASSERT_EQ(filekind_getnames(&count, &names), 0);
    std::vector<std::string> got;
    for (long i = 0; i < count; ++i)
        got.push_back(names[i]->name);
    sysmem_freeptr(names);
    // Comparing vectors checks the order as well: the names come back sorted.
    EXPECT_EQ(got, (std::vector<std::string>{"application", "collective", "helpfile", "kivforarvo", "kivsnapshot",
                                             "object", "patcher", "snippetfile", "stringsfile", "textfile"}));

    t_fourcc* types = nullptr;
    char owned = 0;
    ASSERT_EQ(filekind_getfiletypes(gensym("patcher"), &count, &types, &owned), 0);
    // This must stop the test on failure, because the lines below read up to types[3].
    ASSERT_EQ(count, 4);
    // An owned value of 1 means the array now belongs to the caller, who frees it below.
    EXPECT_EQ(owned, 1);
    EXPECT_EQ(types[0], filetype_of("kivb"));
    EXPECT_EQ(types[2], filetype_of("TEXT"));
    EXPECT_EQ(types[3], filetype_of("JSON"));
    sysmem_freeptr(types);
    // count and owned still hold 4 and 1 from the call before, so the zeros below show that a
    // failed lookup resets both.
    EXPECT_EQ(filekind_getfiletypes(gensym("nokind"), &count, &types, &owned), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(owned, 0);
    // A kind that exists but has no file types is not an error: the result is 0 with a count of 0,
    // where an unknown kind gives -1.
    define({S("bare")});
    EXPECT_EQ(filekind_getfiletypes(gensym("bare"), &count, &types, &owned), 0);
    EXPECT_EQ(count, 0);

    // With no icon set, the name is built from the kind's own: "patcher" gives "patcher_icon.png".
    // An unknown kind gives null.
    EXPECT_EQ(filekind_geticonfileforname(gensym("patcher")), gensym("patcher_icon.png"));
    EXPECT_EQ(filekind_geticonfileforname(gensym("nokind")), nullptr);
}

TEST_F(FileKind, FirstKindOfAPairKeepsItsKey)
{
    // The pair .txt/TEXT already belongs to "textfile". Adding it again makes "otherkind" and
    // gives it the type TEXT, but the key goes on leading to the first kind.
    fileformat_add(gensym(".txt"), gensym("TEXT"), 0, gensym("Text file"), gensym("otherkind"));
    write_file(folder.file("x.txt"), "text");
    EXPECT_EQ(kind_of(folder.file("x.txt")), "textfile");
    long count = 0;
    t_fourcc* types = nullptr;
    char owned = 0;
    ASSERT_EQ(filekind_getfiletypes(gensym("otherkind"), &count, &types, &owned), 0);
    EXPECT_EQ(count, 1);
    sysmem_freeptr(types);

    // The capture has to exist before the dump, or the posted lines are missed.
    Posts posts;
    filekind_dump();
    const auto lines = posts.texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "current kind mappings:");
    EXPECT_NE(std::find(lines.begin(), lines.end(), " suff_.txt/type_TEXT -> textfile"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " suff_.kivpat/type_JSON -> patcher"), lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " suff_.txt/type_TEXT -> otherkind"), 0);
    // One line per key of the built-in rows (.pat and .help each have two).
    EXPECT_EQ(lines.size(), 21u);
}

// The folders are counted from the one that holds the file. For media/a/b/c/x.txt they are c, b, a
// and media, so media is the fourth and still counts; below d it is the fifth, and the file falls
// back to the parent kind.
TEST_F(FileKind, ChildTiedToAFolderNameWithinFourLevels)
{
    define({S("media"), S("@parent"), S("textfile"), S("@folder"), S("media")});
    for (const char* dir : {"media/sub", "media/a/b/c/d", "media/a/b/c"})
        std::filesystem::create_directories(folder.file(dir));
    struct Case {
        const char* file;
        const char* kind;
    };
    const Case cases[] = {
        {"media/x.txt", "media"},
        {"media/sub/x.txt", "media"},
        {"media/a/b/c/x.txt", "media"},
        {"media/a/b/c/d/x.txt", "textfile"},
        {"x.txt", "textfile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(folder.file(c.file), "text");
        EXPECT_EQ(kind_of(folder.file(c.file)), c.kind);
    }
    // A name in the current folder counts the folders around it.
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back below, before the
    // temporary folder goes. The check in between is an EXPECT, which lets the restoring line run
    // even when it fails.
    std::filesystem::current_path(folder.file("media/sub"));
    EXPECT_EQ(kind_of("x.txt"), "media");
    std::filesystem::current_path(before);

    // Path -1 skips the folder test.
    t_filekind* kind = nullptr;
    // This is the file that gave "media" in the table, so the path argument alone makes the
    // difference.
    ASSERT_EQ(filekind_getobj(folder.file("media/sub/x.txt").c_str(), -1, &kind), 0);
    EXPECT_EQ(kind->name, gensym("textfile"));
    EXPECT_EQ(object_attr_getsym(kind, gensym("name")), gensym("textfile"));
}

TEST_F(FileKind, DefiningParentsAndFlags)
{
    // An unknown parent is neither created nor an error: the child is made without one.
    define({S("child"), S("@parent"), S("nosuchkind")});
    long count = 0;
    symbol** names = nullptr;
    filekind_getnames(&count, &names);
    // std::find returns the end pointer, names + count, when the name is absent.
    EXPECT_EQ(std::find(names, names + count, gensym("nosuchkind")), names + count);
    EXPECT_NE(std::find(names, names + count, gensym("child")), names + count);
    sysmem_freeptr(names);

    // Make a file of the child's own pair to reach the object.
    fileformat_add(gensym(".chld"), gensym("CHLD"), 0, nullptr, gensym("child"));
    write_file(folder.file("a.chld"), "text");
    t_filekind* child = nullptr;
    ASSERT_EQ(filekind_getobj(folder.file("a.chld").c_str(), 0, &child), 0);
    EXPECT_EQ(child->parent, nullptr);
    // A null parent reads as the empty symbol through the attribute.
    EXPECT_EQ(object_attr_getsym(child, gensym("parent")), gensym(""));

    // The two parent objects are fetched here so that their lists of children can be watched as
    // the child moves between them.
    t_filekind* text = nullptr;
    write_file(folder.file("a.txt"), "text");
    ASSERT_EQ(filekind_getobj(folder.file("a.txt").c_str(), 0, &text), 0);
    t_filekind* patcher = nullptr;
    write_file(folder.file("a.kivpat"), "{}");
    ASSERT_EQ(filekind_getobj(folder.file("a.kivpat").c_str(), 0, &patcher), 0);

    // Defining the same child twice must not list it twice under its parent.
    define({S("child"), S("@parent"), S("textfile")});
    define({S("child"), S("@parent"), S("textfile")});
    EXPECT_EQ(linklist_getsize(text->children), 1);
    // Redefining changes the existing object, so the pointer fetched earlier stays good. The child
    // must leave the old parent's list as it joins the new one's.
    define({S("child"), S("@parent"), S("patcher")});
    EXPECT_EQ(child->parent, patcher);
    EXPECT_EQ(object_attr_getsym(child, gensym("parent")), gensym("patcher"));
    EXPECT_EQ(linklist_getsize(text->children), 0);
    EXPECT_EQ(linklist_getsize(patcher->children), 1);

    struct Case {
        atom value;
        char flag;
        bool warns;
    };
    // Numbers and numeric text both work: 5 and "12" give 1, while 0.7 and "0" give 0. Text that
    // is no number gives 0 and a warning. The rows share one child, so each starts from the flag
    // the row before it left.
    const Case cases[] = {
        {L(5), 1, false}, {F(0.7), 0, false}, {S("12"), 1, false}, {S("0"), 0, false}, {S("yes"), 0, true},
    };
    for (const Case& c : cases) {
        // A new capture per row keeps one row's warning out of the next row's check.
        Posts posts;
        define({S("child"), S("@showextension"), c.value});
        EXPECT_EQ(child->showextension, c.flag);
        const auto lines = posts.texts();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "yes: bad number") != lines.end(), c.warns);
    }
    define({S("child"), S("@folder"), S("stuff")});
    EXPECT_EQ(object_attr_getsym(child, gensym("definedfoldername")), gensym("stuff"));
    // No folder named "stuff" is on the search path or in the program folders.
    EXPECT_EQ(object_attr_getlong(child, gensym("definedpath")), 0);
    EXPECT_EQ(filekind_geticonfileforname(gensym("child")), gensym("child_icon.png"));
    // A set icon file takes the place of the name built from the kind.
    EXPECT_EQ(object_attr_setsym(child, gensym("iconfile"), gensym("c.png")), 0);
    EXPECT_EQ(filekind_geticonfileforname(gensym("child")), gensym("c.png"));

    // Not a kind name first, or nothing: no kind.
    define({L(3), S("@folder"), S("x")});
    define({});
    filekind_getnames(&count, &names);
    // Ten built-in kinds and "child": neither the unknown parent nor the two definitions above
    // added one.
    EXPECT_EQ(count, 11);
    sysmem_freeptr(names);
}

TEST_F(FileKind, KeysOfFilesOnDisk)
{
    ASSERT_EQ(::mkdir(folder.file("media").c_str(), 0700), 0);
    write_file(folder.file("Note.TXT"), "text");
    write_file(folder.file("x.kivpat.xml"), "{}");
    write_file(folder.file("blob"), std::string("\x01\x02\x03\x04\x05\x06", 6));
    ASSERT_EQ(::mkdir(folder.file("v1.2").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(folder.file("v1.2/media").c_str(), 0700), 0);
    write_file(folder.file("v1.2/blob"), std::string("\x01\x02\x03\x04\x05\x06", 6));
    struct Case {
        const char* name;
        const char* type;
        const char* suffix;
    };
    // The suffix key is in lower case and is the last one alone: "Note.TXT" gives ".txt" and
    // "x.kivpat.xml" gives ".xml". The bytes of "blob" match no type.
    const Case cases[] = {
        {"media", "fold", ""},
        {"Note.TXT", "TEXT", ".txt"},
        {"x.kivpat.xml", "TEXT", ".xml"},
        {"blob", "", ""},
        // A dot in a folder's name makes no suffix of the item's.
        {"v1.2/media", "fold", ""},
        {"v1.2/blob", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start as null, so the empty symbols expected for "blob" must have been written by
        // the call, which returns 0 even when it finds neither key.
        symbol* type = nullptr;
        symbol* suffix = nullptr;
        EXPECT_EQ(filekind_gettypeandsuffix(folder.file(c.name).c_str(), 0, &type, &suffix), 0);
        EXPECT_EQ(type, gensym(c.type));
        EXPECT_EQ(suffix, gensym(c.suffix));
    }
    // Without a matching kind the lookup still names the item "folder" or "file", but returns an
    // error.
    EXPECT_EQ(kind_of(folder.file("media")), "folder -1");
    EXPECT_EQ(kind_of(folder.file("blob")), "file -1");
    EXPECT_EQ(kind_of(folder.file("Note.TXT")), "textfile");

    // A folder key, once some kind holds it.
    filekind_add(gensym("folderkind"), gensym(""), gensym("fold"));
    EXPECT_EQ(kind_of(folder.file("media")), "folderkind");
}

TEST_F(FileKind, KindFromANameOnly)
{
    struct Case {
        const char* name;
        const char* type;
        t_kiv_err answer;
        const char* kind;
    };
    // No file is made for these names. A known suffix wins over the type: "x.txt" with JSON is
    // still a textfile. The type decides when the suffix is absent or unknown. Unlike the lookup
    // on disk, case matters here: "x.TXT" fails with an empty kind, while a name without a suffix
    // fails with "file".
    const Case cases[] = {
        {"x.txt", "", 0, "textfile"},
        {"x.TXT", "", -1, ""},
        {"x.txt", "JSON", 0, "textfile"},
        {"noext", "JSON", 0, "patcher"},
        {"noext", "", -1, "file"},
        {"noext", "none", -1, "file"},
        {"x.unknown", "qv@c", 0, "collective"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.type);
        symbol* kind = nullptr;
        EXPECT_EQ(filekind_getname_fromfilename(c.name, c.type[0] ? filetype_of(c.type) : 0, &kind), c.answer);
        EXPECT_EQ(kind, gensym(c.kind));
    }
    // The first row shows that this name has a kind, so the error comes from the null output
    // pointer.
    EXPECT_EQ(filekind_getname_fromfilename("x.txt", 0, nullptr), -1);
}

}  // namespace
