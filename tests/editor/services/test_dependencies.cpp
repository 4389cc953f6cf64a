// Patcher dependencies: the explicit list loaded and saved with a patcher file, the dependency
// cache a top-level patcher writes from its dependency list, and the "dependency" message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kiv/fileref.h"
#include "kiv/jfiles.h"
#include "kiv/jpatcher_dependencies.h"
#include "kiv/path.h"
#include "patcher/support/temp_folder.h"
#include "services_fixture.h"

namespace {

using namespace services_test;

// The dependency list object: its entries are the test's.
std::vector<t_dependency> g_entries;

// Holds no state of its own: the size and the entries come from g_entries, so a test sets up the
// list without touching the object the patcher makes.
struct FakeList {
    object ob;
};

void* fakelist_new(symbol*, t_atom_long, atom*)
{
    return object_alloc(class_findbyname(sym("nobox"), sym("dependencylist")));
}

// Does nothing, so a refresh leaves the entries the test put in g_entries as they are.
void fakelist_refresh(FakeList*) {}

void* fakelist_getsize(FakeList*)
{
    // The count travels back in the pointer-sized return value of an untyped method, hence the
    // cast through intptr_t.
    return reinterpret_cast<void*>(static_cast<intptr_t>(g_entries.size()));
}

void* fakelist_getindex(FakeList*, void* index)
{
    // The index arrives inside a pointer. A negative one becomes a huge size_t, fails the bounds
    // check below and gives null like an index past the end. The result points into g_entries, so
    // the vector must not change while a caller holds it.
    const auto i = static_cast<size_t>(reinterpret_cast<intptr_t>(index));
    return i < g_entries.size() ? &g_entries[i] : nullptr;
}

void fake_dependencylist_class()
{
    // Classes stay registered for the rest of the program, so a second call finds the name taken
    // and leaves it alone.
    if (class_findbyname(sym("nobox"), sym("dependencylist")))
        return;
    kivclass* c = class_new("dependencylist", as_method(&fakelist_new), nullptr, sizeof(FakeList), nullptr,
                            atomtype_gimme, 0);
    class_addmethod(c, as_method(&fakelist_refresh), "refresh", 0);
    class_addmethod(c, as_method(&fakelist_getsize), "getsize", atomtype_cant, 0);
    class_addmethod(c, as_method(&fakelist_getindex), "getindex", atomtype_cant, 0);
    class_register(sym("nobox"), c);
}

// The file type code for a type name such as "TEXT". The result of the conversion is not checked;
// t starts at 0 so that it has a value in any case.
t_fourcc code(const char* s)
{
    t_fourcc t = 0;
    fileformat_symtofiletype(sym(s), &t);
    return t;
}

class Dependencies : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is global and the fake class outlives the test that registers it, so entries
        // left behind would turn up in the caches later tests save.
        g_entries.clear();
        // Drops console lines printed earlier, since the dump test compares the whole output.
        kiv::test::console_lines().take();
        ASSERT_FALSE(folder.dir.empty());
        char leaf[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(folder.dir.c_str(), &folderid, leaf), 0);
    }
    void TearDown() override
    {
        // Null when a test never loaded a patcher or the load failed. A test that frees p itself
        // must put a new patcher or null in its place. The dictionary in saved is not freed here;
        // the tests that save do that.
        if (p)
            object_free(p);
    }
    // The text in extra goes right before "boxes", so it must be empty or end with a comma. The
    // box holds a subpatcher, which lets a test tell top-level output from that of an inner
    // patcher.
    void load(const std::string& extra)
    {
        p = kiv::test::load_patch(R"({"patcher": {)" + extra + R"("boxes": [
            {"box": {"id": "s", "kivclass": "newobj", "text": "p inner", "patching_rect": [20, 60, 60, 22],
             "patcher": {"boxes": [], "lines": []}}}], "lines": []}})");
        ASSERT_NE(p, nullptr);
    }
    // Saves the patcher into the folder and reads the file back.
    t_dictionary* save()
    {
        // The returned dictionary belongs to saved and is valid until saved is freed. It is null
        // when the file has no "patcher" entry.
        EXPECT_EQ(jpatcher_saveto(p, nullptr, "deps.kivpat", folderid, 0), 0);
        saved = dictionary_fromjson(folder.read("deps.kivpat").c_str());
        EXPECT_NE(saved, nullptr);
        t_dictionary* inner = nullptr;
        dictionary_getdictionary(saved, sym("patcher"), reinterpret_cast<object**>(&inner));
        return inner;
    }
    // The elements of an array entry; -1 when absent.
    static long count(t_dictionary* d, const char* key, atom** out = nullptr)
    {
        // An empty array gives 0 and a missing key -1, a difference the cache tests rely on. The
        // atoms handed out through out stay the property of d.
        long ac = 0;
        atom* av = nullptr;
        if (!dictionary_hasentry(d, sym(key)) || dictionary_getatoms(d, sym(key), &ac, &av) != 0)
            return -1;
        if (out)
            *out = av;
        return ac;
    }

    kiv::test::TempFolder folder;
    short folderid = 0;
    t_jpatcher* p = nullptr;
    t_dictionary* saved = nullptr;
};

TEST_F(Dependencies, TheExplicitListLoadsOnceEachAndSavesInOrder)
{
    load(R"("dependencies": [{"name": "a.txt", "type": "TEXT"}, {"name": "a.txt", "type": "TEXT"},
         {"name": "a.txt", "type": "JSON"}, "not a dictionary", {"name": "b.js", "type": "TEXT"}],)");
    // Five elements leave three entries: the repeated "a.txt" of type TEXT and the plain string
    // are dropped, while "a.txt" of type JSON counts as a different entry and lands at index 1.
    ASSERT_EQ(jpatcher_getnumdependencies(p), 3);
    symbol* name = nullptr;
    t_fourcc type = 0;
    EXPECT_EQ(jpatcher_getdependencyat(p, 1, &name, &type), 0);
    EXPECT_EQ(name, sym("a.txt"));
    EXPECT_EQ(type, code("JSON"));
    // Index 3 is one past the end. The name still holds "a.txt" from the call above, so the null
    // below shows that a failed lookup resets it.
    EXPECT_EQ(jpatcher_getdependencyat(p, 3, &name, &type), -1);
    EXPECT_EQ(name, nullptr);
    // Type 0 matches any type; a new type of a known name is added.
    EXPECT_EQ(jpatcher_adddependency(p, sym("a.txt"), 0), -1);
    EXPECT_EQ(jpatcher_adddependency(p, sym("b.js"), code("JSON")), 0);
    EXPECT_EQ(jpatcher_adddependency(nullptr, sym("c"), 0), -1);

    t_dictionary* d = save();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(count(d, "dependencies"), 4);
    // Loading the saved file gives the same list; a file without the list clears it.
    object_free(p);
    p = static_cast<t_jpatcher*>(jpatcher_load_fromdictionary("deps.kivpat", folderid, saved, 0, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jpatcher_getnumdependencies(p), 4);
    t_dictionary* none = dictionary_new();
    jpatcher_restoredependencies(p, none);
    EXPECT_EQ(jpatcher_getnumdependencies(p), 0);
    object_free(none);
    object_free(saved);
}

TEST_F(Dependencies, OnlyTheTopLevelPatcherWritesACache)
{
    load("");
    t_dictionary* d = save();
    ASSERT_NE(d, nullptr);
    // The cache is written even with nothing in it, as an empty array, whereas an empty explicit
    // list leaves no key at all.
    EXPECT_EQ(count(d, "dependency_cache"), 0);
    EXPECT_EQ(count(d, "dependencies"), -1);
    // The subpatcher inside the file has none.
    const std::string text = folder.read("deps.kivpat");
    // The first and the last occurrence being the same means the key appears once in the whole
    // file, the top-level one counted above.
    EXPECT_EQ(text.find("dependency_cache"), text.rfind("dependency_cache"));
    t_dictionary* direct = dictionary_new();
    t_jpatcher* inner = nullptr;
    // Asks each box's object for its subpatcher and stops at the first that returns one.
    for (t_atom_long i = 0; i < linklist_getsize(p->boxes) && !inner; ++i)
        inner = static_cast<t_jpatcher*>(
            object_method(jbox_getobject(static_cast<t_jbox*>(linklist_getindex(p->boxes, i))), sym("subpatcher"),
                          nullptr, nullptr));
    ASSERT_NE(inner, nullptr);
    jpatcher_doappenddependencycachetodictionary(inner, direct, 1);
    EXPECT_EQ(dictionary_getentrycount(direct), 0);
    object_free(direct);
    object_free(saved);
}

TEST_F(Dependencies, CacheEntriesNameTheirFolders)
{
    fake_dependencylist_class();
    std::filesystem::create_directory(folder.file("media"));
    folder.write("media/loop.aif", "x");
    short media = 0;
    char leaf[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(folder.file("media").c_str(), &media, leaf), 0);
    const short app = path_getapppath();
    ASSERT_LT(app, 0);
    // Of these five, two reach the cache. "nowhere.txt" is explicit like "b.js" but has folder id
    // 0, and it is left out.
    g_entries = {
        {{}, sym("loop.aif"), code("AIFF"), 0, media, 0, 1, nullptr, nullptr},
        {{}, sym("b.js"), code("TEXT"), DEPENDENCY_FLAG_EXPLICIT, app, 0, 1, nullptr, nullptr},
        {{}, sym("nowhere.txt"), code("TEXT"), DEPENDENCY_FLAG_EXPLICIT, 0, 0, 1, nullptr, nullptr},
        // The filter keeps only explicit entries and typed files that are not externals.
        {{}, sym("untyped"), 0, 0, media, 0, 1, nullptr, nullptr},
        // The same name again: the first entry stays.
        {{}, sym("loop.aif"), code("TEXT"), DEPENDENCY_FLAG_EXPLICIT, media, 0, 1, nullptr, nullptr},
    };
    load("");
    t_dictionary* d = save();
    ASSERT_NE(d, nullptr);
    atom* av = nullptr;
    ASSERT_EQ(count(d, "dependency_cache", &av), 2);
    // The entries are owned by the saved dictionary, so they must be read before it is freed.
    auto entry = [&](long i) { return static_cast<t_dictionary*>(atom_getobj(av + i)); };
    // Sorted by name: "b.js" in the application folder, then "loop.aif".
    EXPECT_EQ(text(entry(0), "name"), "b.js");
    // A result of 0 from rfind with position 0 means the text starts with this prefix.
    EXPECT_EQ(text(entry(0), "bootpath").rfind("Q52:/", 0), 0u) << text(entry(0), "bootpath");
    EXPECT_EQ(text(entry(0), "patcherrelativepath"), "-");
    EXPECT_EQ(text(entry(0), "implicit"), "-");
    EXPECT_EQ(text(entry(1), "name"), "loop.aif");
    EXPECT_NE(text(entry(1), "bootpath"), "-");
    EXPECT_EQ(text(entry(1), "patcherrelativepath"), "media");
    // The later "loop.aif" has type TEXT and the explicit flag, so AIFF here and implicit 1 below
    // both show that the first entry won.
    EXPECT_EQ(text(entry(1), "type"), "AIFF");
    t_atom_long implicit = 0;
    EXPECT_EQ(dictionary_getlong(entry(1), sym("implicit"), &implicit), 0);
    EXPECT_EQ(implicit, 1);
    object_free(saved);
}

TEST_F(Dependencies, DumpListsTheExplicitEntries)
{
    load(R"("dependencies": [{"name": "a.txt", "type": "TEXT"}],)");
    atom av[2];
    atom_setsym(av, sym("dump"));
    object_method_typed(p, sym("dependency"), 1, av, nullptr);
    EXPECT_EQ(kiv::test::console_lines().take(), (std::vector<std::string>{"patcher dependencies:", "  a.txt (TEXT)"}));
    // Subcommands that need an argument are ignored without one; edits through the controller change nothing.
    for (const char* cmd : {"add", "remove", "removeat", "addfolder", "clear"}) {
        atom_setsym(av, sym(cmd));
        atom_setsym(av + 1, sym("a.txt"));
        // First the bare subcommand, then the same with "a.txt" as argument. That is the name of
        // the one loaded entry, so a "remove" or "clear" that took effect would show in the count
        // below.
        object_method_typed(p, sym("dependency"), 1, av, nullptr);
        object_method_typed(p, sym("dependency"), 2, av, nullptr);
    }
    EXPECT_EQ(jpatcher_getnumdependencies(p), 1);
}

}  // namespace

namespace {

using namespace services_test;

// A project: the messages it gets.
struct Project {
    object ob;
};

// The calls in the order they came, so a test can check that "update" follows the "add" calls.
std::vector<std::string> g_project;

void project_add(Project*, symbol* file, void*)
{
    g_project.push_back(std::string("add ") + file->name);
}

void project_update(Project*)
{
    g_project.push_back("update");
}

TEST_F(Dependencies, APatcherInAProjectHandsItsEntriesToTheProject)
{
    if (!class_findbyname(sym("nobox"), sym("test_project"))) {
        kivclass* c = class_new("test_project", nullptr, nullptr, sizeof(Project), nullptr, 0);
        class_addmethod(c, as_method(&project_add), "add", atomtype_cant, 0);
        class_addmethod(c, as_method(&project_update), "update", 0);
        class_register(sym("nobox"), c);
    }
    g_project.clear();
    folder.write("used.txt", "x");
    load("");
    auto* project = static_cast<object*>(object_alloc(class_findbyname(sym("nobox"), sym("test_project"))));
    p->project = project;
    // One file exists and the other lies in a folder that does not. The project hears of the first
    // alone, by its bare file name rather than the full path, followed by a single "update".
    const std::string json = R"({"dependencies": [{"name": ")" + folder.file("used.txt") +
                             R"(", "type": "TEXT"}, {"name": "/no/such/folder/x.txt", "type": "TEXT"}]})";
    t_dictionary* d = dictionary_fromjson(json.c_str());
    jpatcher_restoredependencies(p, d);
    EXPECT_EQ(g_project, (std::vector<std::string>{"add used.txt", "update"}));
    EXPECT_EQ(jpatcher_getnumdependencies(p), 0);
    // The project keeps the list: the patcher saves none even when it has one.
    p->project = nullptr;
    // With the project detached for a moment, the entry goes to the patcher's own list, so the
    // missing key below is due to the project and not to an empty list.
    jpatcher_adddependency(p, sym("kept.txt"), 0);
    p->project = project;
    t_dictionary* out = dictionary_new();
    jpatcher_savedependencies(p, out);
    EXPECT_FALSE(dictionary_hasentry(out, sym("dependencies")));
    // Detached before the project is freed, because TearDown frees the patcher later and it would
    // still hold the old pointer.
    p->project = nullptr;
    object_free(out);
    object_free(d);
    object_free(project);
}

}  // namespace
