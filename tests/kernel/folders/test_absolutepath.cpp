/*
 * Checks how a bare name or a path name becomes a full path when the files accepted are narrowed
 * by types and suffixes. The same private folders serve three calls: one writes the path into a
 * buffer, one reports the folder and the list entry that took the file, and one works on symbols
 * with a plain array of type codes. In each test the files are made first and the search list is
 * set after them.
 */
#include <cstring>
#include <string>
#include <vector>

#include "kernel/folders/folder_test_support.h"
#include "kiv/fileref.h"
#include "kiv/sysmem.h"

namespace kiv::test {
namespace {

class AbsolutePath : public FolderFixture {
protected:
    // Goes from the name to a folder id and back to a path, so expected texts have the form the
    // kernel itself writes. With file left empty the result is the path of the folder, as the
    // "patches" row needs.
    std::string full(const std::string& name, const std::string& file = "")
    {
        char out[MAX_PATH_CHARS];
        EXPECT_EQ(path_topathname(folder_id(native(name)), file.c_str(), out), 0);
        return out;
    }
};

// A file-type list of types ('TEXT') and suffixes ('.txt').
t_filetypelist* make_list(const std::vector<const char*>& entries)
{
    // Starts without types, so both sorts of entry pass through the same adding call as symbols.
    // The caller owns the list and releases it with sysmem_freeptr.
    t_filetypelist* list = filetypelist_from_types(nullptr, 0);
    std::vector<atom> atoms(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        atom_setsym(&atoms[i], gensym(entries[i]));
    filetypelist_addtypes(list, static_cast<long>(atoms.size()), atoms.data(), 1);
    return list;
}

TEST_F(AbsolutePath, FilesFoldersAndPathNamesThroughATypeList)
{
    file("lib/song.txt");
    file("lib/data.json");
    file("lib/notes");
    made("Library/patches");
    search({"lib", "Library/patches"});
    struct Case {
        const char* what;
        std::string name;
        std::vector<const char*> list;
        short err;
        std::string out;
    };
    // Built after the files and folders exist, because full() looks up folder ids while the rows
    // are initialised. A path name that is rejected or missing gives -1; a bare name found nowhere
    // and an unknown volume give 1.
    const std::vector<Case> cases = {
        {"a file of a listed type", "song.txt", {"TEXT"}, 0, full("lib", "song.txt")},
        {"an empty list takes every file", "data.json", {}, 0, full("lib", "data.json")},
        {"a bare name takes the first listed suffix", "song", {".txt"}, 0, full("lib", "song.txt")},
        {"a suffix entry beside a type entry", "song.txt", {"JSON", ".txt"}, 0, full("lib", "song.txt")},
        {"a bare name of a search-path folder", "patches", {"TEXT"}, 0, full("Library/patches")},
        {"a path name of an accepted file", native("lib/song.txt"), {"TEXT"}, 0, kernel("lib/song.txt")},
        {"a path name of a rejected type", native("lib/data.json"), {"TEXT"}, -1, ""},
        {"a path name of a missing file", native("lib/none.txt"), {"TEXT"}, -1, ""},
        {"a name of a volume that does not exist", "Nowhere:/x/y.txt", {"TEXT"}, 1, ""},
        {"a name found nowhere", "nothing", {".txt"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t_filetypelist* list = make_list(c.list);
        // The junk shows that a failing call empties the buffer: those rows expect "".
        char out[MAX_PATH_CHARS] = "junk";
        EXPECT_EQ(path_absolutepath_filetypelist(out, c.name.c_str(), list), c.err);
        EXPECT_EQ(std::string(out), c.out);
        sysmem_freeptr(list);
    }
}

TEST_F(AbsolutePath, TheAcceptingEntryOfAFileFound)
{
    file("lib/song.txt");
    file("lib/data.json");
    search({"lib"});
    // Each file has one entry that fits it: data.json the type, song.txt the suffix.
    t_filetypelist* list = make_list({"JSON", ".txt"});
    struct Case {
        const char* name;
        short err;
        const char* found;
        t_uint8 kind;
    };
    for (const Case& c : std::vector<Case>{{"data", 0, "data.json", FILETYPELIST_ENTRY_TYPE},
                                           {"song", 0, "song.txt", FILETYPELIST_ENTRY_SUFFIX},
                                           {"none", -1, "", 0}}) {
        SCOPED_TRACE(c.name);
        char name[MAX_FILENAME_CHARS];
        // The call completes the name in place, "data" becoming "data.json", so it needs a
        // writable buffer and not the literal.
        std::strcpy(name, c.name);
        // 99 shows that path is written on failure too: "none" must bring it to 0.
        short path = 99;
        t_filetypelist_entry entry{};
        EXPECT_EQ(path_locatefile_filetypelist(name, &path, &entry, list), c.err);
        EXPECT_STREQ(name, c.found);
        EXPECT_EQ(path, c.err == 0 ? folder_id(native("lib")) : 0);
        EXPECT_EQ(entry.kind, c.kind);
    }
    sysmem_freeptr(list);
}

TEST_F(AbsolutePath, ThePlainTypeListForm)
{
    file("lib/song.txt");
    search({"lib"});
    const t_fourcc json = kJson;
    symbol* out = gensym("junk");
    EXPECT_EQ(path_absolutepath(&out, gensym("song.txt"), nullptr, 0), 0);
    // Symbols are compared by pointer, which works because gensym gives one symbol per text.
    EXPECT_EQ(out, gensym(full("lib", "song.txt").c_str()));
    // A text file asked for as JSON is refused even by its path name, and the old symbol in out is
    // replaced by null.
    EXPECT_EQ(path_absolutepath(&out, gensym(native("lib/song.txt").c_str()), &json, 1), -1);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace kiv::test
