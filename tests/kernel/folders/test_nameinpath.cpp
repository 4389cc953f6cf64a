/*
 * Checks how a folder is found from its bare name: in the search list, then in the current
 * project, narrowed by a key folder, or with the program's own folders ahead of the list. Two
 * tests run tables of questions through one checker, switching the fake project between them. The
 * last test goes through the definition of a file kind, whose folder attribute is looked up by
 * name and read back as an id.
 */
#include <string>
#include <vector>

#include "filetypes/filekind_internal.h"
#include "kernel/folders/folder_test_support.h"
#include "kiv/attr.h"
#include "kiv/filekind.h"

namespace kiv::test {
namespace {

class NameInPath : public FolderFixture {};

// One question and its answer. The key matters only for the call that takes one, and path only
// when err is 0.
struct Ask {
    const char* what;
    const char* name;
    short key;
    short err;
    short path;
};

void check(const std::vector<Ask>& cases, bool with_key)
{
    for (const Ask& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed lookup must leave the caller's path alone, so it starts at 99 and must still be
        // 99 afterwards.
        short path = 99;
        const short err = with_key ? path_nameinpath(c.name, c.key, &path) : nameinpath(c.name, &path);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(path, c.err == 0 ? c.path : 99);
    }
}

TEST_F(NameInPath, TheFirstSearchFolderOfTheNameThenTheProject)
{
    const short lib = made("Library/patches");
    const short other = made("Other/patches");
    // Left out of the search list, so "Patches" can be found only through the project.
    const short upper = made("Proj/Patches");
    search({"Library/patches", "Other/patches"});
    check({{"the first of two folders of the name", "patches", 0, 0, lib},
           {"names compare with case", "Patches", 0, -1, 0},
           {"an empty name", "", 0, -1, 0},
           {"a name of no folder", "nothing", 0, -1, 0}},
          false);
    // A null name is refused with -1, and no place for the result is needed then.
    EXPECT_EQ(nameinpath(nullptr, nullptr), -1);

    std::vector<short> folders{upper, other};
    // The fake project keeps a pointer to the vector and reads it at each request, so the vector
    // must outlive the lookups.
    project(&folders);
    check({{"the project's folder of the other case", "Patches", 0, 0, upper},
           {"the search list still comes first", "patches", 0, 0, lib}},
          false);
    project(nullptr);
    check({{"a project that gives no list counts as none", "Patches", 0, -1, 0}}, false);
}

TEST_F(NameInPath, AKeyNarrowsToTheKeyFolderAndItsDirectSubFolders)
{
    const short top = made("top");
    const short child = made("top/child");
    made("top/child/deep");
    const short elsewhere = made("else/deep");
    // The 1 brings in child and deep as well, ahead of else/deep. The name "deep" is thus listed
    // twice, and the one under top wins when no key is given.
    path_build(&g_path_pathlist_search, top, 1);
    path_build(&g_path_pathlist_search, elsewhere, 0);
    check({{"the key folder itself", "top", top, 0, top},
           {"a direct sub-folder", "child", top, 0, child},
           {"two levels down is not searched", "deep", top, -1, 0},
           {"without a key the first of the name", "deep", 0, 0, folder_id(native("top/child/deep"))},
           {"a key of a folder not listed", "child", elsewhere, -1, 0}},
          true);

    std::vector<short> folders{child, elsewhere};
    project(&folders);
    // The folder unlisted is made while the table is built, after both lists, so it is in neither.
    // The project does list child, but that does not help under a key it does not know.
    check({{"the project with a key answers only the key folder", "deep", elsewhere, 0, elsewhere},
           {"the key must be in the project's list", "child", made("unlisted"), -1, 0}},
          true);
}

TEST_F(NameInPath, TheProgramFoldersComeBeforeTheSearchList)
{
    // The name media exists here and in lib; the row for it shows that the support folder wins.
    const short in_support = made("support/media");
    const short in_app = made("app/tools");
    made("lib/media");
    const short lib_only = made("lib/extras");
    search({"lib"});
    // Adds lib with its sub-folders, so lib/media is a real rival to support/media and lib/extras
    // can be found at all.
    path_build(&g_path_pathlist_search, folder_id(native("lib")), 1);
    struct Case {
        const char* name;
        short err;
        short path;
    };
    for (const Case& c : std::vector<Case>{{"media", 0, in_support}, {"tools", 0, in_app},
                                           {"extras", 0, lib_only}, {"none", -1, 0}}) {
        SCOPED_TRACE(c.name);
        // Starts at 0, the value expected for "none", so this test does not tell an untouched path
        // from a cleared one.
        short path = 0;
        EXPECT_EQ(path_sysnameinpath(c.name, &path), c.err);
        EXPECT_EQ(path, c.path);
    }
}

TEST_F(NameInPath, AKindsDefinedFolderIsFoundByName)
{
    const short media = made("support/media");
    // Comes before the first definition, since the kinds defined below are objects of this class.
    filekind_initclass();
    struct Case {
        const char* kind;
        const char* folder;
        t_atom_long path;
    };
    for (const Case& c : std::vector<Case>{{"folders_kind_media", "media", media},
                                           {"folders_kind_missing", "nowhere", 0},
                                           {"folders_kind_none", "", 0}}) {
        SCOPED_TRACE(c.kind);
        std::vector<atom> args(1);
        atom_setsym(&args[0], gensym(c.kind));
        // With a folder the arguments read, for example, folders_kind_media @folder media, three
        // atoms; without one only the kind's name is passed.
        if (c.folder[0]) {
            args.resize(3);
            atom_setsym(&args[1], gensym("@folder"));
            atom_setsym(&args[2], gensym(c.folder));
        }
        filekind_define(nullptr, gensym("definekind"), static_cast<long>(args.size()), args.data());
        t_filekind* kind = kiv::files::find_kind(gensym(c.kind));
        ASSERT_NE(kind, nullptr);
        // Reads 0 both for a folder that is not found and for a kind defined without one.
        EXPECT_EQ(object_attr_getlong(kind, gensym("definedpath")), c.path);
    }
}

}  // namespace
}  // namespace kiv::test
