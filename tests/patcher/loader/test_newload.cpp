// Resolving class words: registered classes, abstractions on the search path, and the
// messages that explain a word that names nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/json.h"
#include "kiv/fileref.h"
#include "kiv/pathlist.h"
#include "patcher/support/recorder_boxes.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

// Returns null although its class is registered, which gives the tests a word that resolves and
// still makes nothing.
void* failing_new(symbol*, t_atom_long, atom*)
{
    return nullptr;
}

// Each test gets its own folder under /tmp, which joins the search path only once write() is
// called, and an empty packages dictionary that the loader sees only after with_packages().
class Newload : public RecorderTest {
protected:
    void SetUp() override
    {
        RecorderTest::SetUp();
        // mkdtemp fills in the six X characters in place, so this has to be a writable array.
        char tmpl[] = "/tmp/kiv_newload_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        packages = dictionary_new();
        using kiv::objects::as_method;
        kivclass* c = class_new("failing", as_method(&failing_new), nullptr, sizeof(t_jbox), nullptr, atomtype_gimme, 0);
        class_register(sym("box"), c);
    }
    void TearDown() override
    {
        // The hooks go first, because the one set by with_packages() returns the dictionary that
        // is freed on the next line.
        loader_sethooks(nullptr);
        object_free(packages);
        // The search path forgets the folder before it goes.
        if (searched)
            path_removenamed(PATHLIST_KIND_SEARCH, folder.c_str());
        fs::remove_all(folder);
    }

    void write(const char* name, const std::string& text)
    {
        std::ofstream(folder + "/" + name) << text;
        path_addnamed(PATHLIST_KIND_SEARCH, folder.c_str(), 0);
        // Tells TearDown that there is a search path entry to take back; a test that calls no
        // write() has none.
        searched = true;
    }

    // Copies the current hooks and replaces one, so the others stay as they were. The lambda
    // captures nothing and reaches the dictionary through the static, which is assigned on each
    // call because each test has a new dictionary.
    void with_packages()
    {
        static t_dictionary* s_packages;
        s_packages = packages;
        t_loader_hooks hooks = *loader_hooks();
        hooks.server_packages = [] { return s_packages; };
        loader_sethooks(&hooks);
    }

    std::vector<std::string> lines() const { return console.lines; }

    std::string folder;
    bool searched = false;
    t_dictionary* packages = nullptr;
};

// The file list holds names with their extension, yet the word zebra matches zebra.qvo. That word
// stands in both tables and gets only the package line, so a package hit keeps the withdrawn table
// from being quoted.
TEST_F(Newload, UnknownWordsAreExplainedFromPackagesThenTheWithdrawnTable)
{
    t_dictionary* filelist = dictionary_new();
    atom files[2];
    atom_setsym(files, sym("other.qvo"));
    atom_setsym(files + 1, sym("zebra.qvo"));
    dictionary_appendatoms(filelist, sym("externals"), 2, files);
    t_dictionary* package = dictionary_new();
    dictionary_appenddictionary(package, sym("filelist"), reinterpret_cast<object*>(filelist));
    dictionary_appenddictionary(packages, sym("Stripes"), reinterpret_cast<object*>(package));
    write("kivdeprecated.json",
          R"({"deprecated": {"zebra": {"version": "9.1"}, "oldthing": {"version": "7.0"}, "gone": {}}})");

    struct Case {
        const char* word;
        bool catalogue;
        std::vector<std::string> expect;
    };
    // Each row lists the whole console output in order. The entry for gone has no version, so the
    // line about the last version is missing there.
    const Case cases[] = {
        {"nothing", false, {"nothing: No such object"}},
        {"zebra", true, {"zebra: No such object", "zebra: object is available in the Stripes package"}},
        {"oldthing",
         true,
         {"oldthing: No such object", "oldthing is no longer supported",
          "the last version containing oldthing is 7.0"}},
        {"gone", true, {"gone: No such object", "gone is no longer supported"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Drops the hook of the row before, so that a row without a catalogue really runs without
        // one.
        loader_sethooks(nullptr);
        if (c.catalogue)
            with_packages();
        console.lines.clear();
        EXPECT_EQ(newload(sym(c.word), 0, nullptr), nullptr);
        EXPECT_EQ(lines(), c.expect);
    }
}

// A box is made from two atoms, its patcher and its dictionary. Metro finds the class metro;
// failing finds its class too, so its null result must not bring the "No such object" line.
TEST_F(Newload, RegisteredClassesAnswerIgnoringCaseEvenWhenTheyMakeNothing)
{
    t_jpatcher* p = new_patcher();
    atom av[2];
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, sym("varname"), sym("m"));
    atom_setobj(av, p);
    atom_setobj(av + 1, d);
    void* made = newload(sym("Metro"), 2, av);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(object_classname(made), sym("metro"));
    EXPECT_EQ(newload(sym("failing"), 0, nullptr), nullptr);
    EXPECT_TRUE(lines().empty());
    object_free(d);
    object_free(p);
}

TEST_F(Newload, TheObjectMakerHandsUnknownWordsOn)
{
    // The object maker is whatever is bound to #N, and the word reaches it as a message name. A
    // name it does not know must end in the same console line as a direct newload call.
    void* receiver = sym("#N")->binding;
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(typedmess(receiver, sym("nosuchword"), 0, nullptr), nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>({"nosuchword: No such object"}));
}

// Filled in by the loader hooks below, which capture nothing and so cannot write to a test's
// locals.
void* s_abstraction = nullptr;
std::string s_loaded;

TEST_F(Newload, AbstractionsAreMarkedOnlyWithTheSetClassFlag)
{
    // The file only has to be found: the hook takes the place of the loading, so this text is not
    // parsed.
    write("myabs.kivpat", R"({"patcher": {}})");
    t_loader_hooks hooks{};
    hooks.intload_type = [](const char* name, short, t_fourcc, t_atom_long, atom*) -> void* {
        s_loaded = name;
        s_abstraction = new_patcher();
        return s_abstraction;
    };
    loader_sethooks(&hooks);
    void* before = sym("#P")->binding;
    for (t_atom_long setclass : {1, 0}) {
        SCOPED_TRACE(setclass);
        // A marker address: finding it again after the call shows that the earlier binding of #P
        // was put back.
        sym("#P")->binding = &before;
        auto p = static_cast<t_jpatcher*>(newload_internal(sym("myabs"), 0, nullptr, setclass));
        EXPECT_EQ(sym("#P")->binding, &before);
        ASSERT_EQ(p, s_abstraction);
        EXPECT_EQ(s_loaded, "myabs.kivpat");
        EXPECT_EQ(p->abstraction, setclass);
        object_free(p);
    }
    // Until this line #P holds the address of a local variable, which must not outlast the test.
    sym("#P")->binding = before;
    EXPECT_TRUE(lines().empty());
}

TEST_F(Newload, AnOverridePathServesOnlyTheNextResolution)
{
    write("myabs.kivpat", R"({"patcher": {}})");
    t_loader_hooks hooks{};
    hooks.intload_type = [](const char* name, short, t_fourcc, t_atom_long, atom*) -> void* {
        s_loaded = name;
        return nullptr;
    };
    loader_sethooks(&hooks);
    // Each resolution ends its own way: a registered class that made nothing, an empty word, an
    // unknown word. None leaves the override to the abstraction after it.
    for (const char* first : {"failing", "", "nosuchword"}) {
        SCOPED_TRACE(first);
        loader_setpath(0x54455854, 4321);
        // What the first word makes is not checked, only freed; the row is about what becomes of
        // the override.
        if (void* made = newload_internal(sym(first), 0, nullptr, 0))
            object_free(made);
        // Cleared between the two calls, so the name checked below can only come from the second
        // one.
        s_loaded.clear();
        EXPECT_EQ(newload_internal(sym("myabs"), 0, nullptr, 0), nullptr);
        EXPECT_EQ(s_loaded, "myabs.kivpat");
    }
}

// folder/<name>.qvo as an external bundle whose code is a cut-off shared object: loading it
// fails with a console line, so the line shows that loading was tried.
void foreign_bundle(const std::string& folder, const std::string& name)
{
    const std::string contents = folder + "/" + name + ".qvo/Contents";
    // The folders come first, since ofstream creates a file but not the folders above it.
    fs::create_directories(contents + "/Linux-x86_64");
    std::ofstream(contents + "/Info.plist")
        << "<plist><dict><key>CFBundlePackageType</key><string>iLaX</string></dict></plist>";
    std::ofstream(contents + "/PkgInfo") << "iLaX????";
    // Sixty-four bytes is the length of a 64-bit ELF header, so the file ends where the rest of
    // the object would begin.
    std::string elf(64, '\0');
    // The literal is split because a hex escape takes in every hex digit after it, and E is one.
    elf.replace(0, 7, "\x7f" "ELF\x02\x01\x01");
    elf[16] = 3;     // shared object
    elf[18] = 62;    // x86-64
    std::ofstream(contents + "/Linux-x86_64/" + name, std::ios::binary) << elf;
}

TEST_F(Newload, OnlyABareWordLoadsAnExternal)
{
    foreign_bundle(folder, "near");
    foreign_bundle(folder + "/outside", "far");
    short here = 0;
    char leaf[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname((folder + "/near.qvo").c_str(), &here, leaf), 0);
    struct Case {
        std::string word;
        bool tried;
    };
    // The third word leaves the folder and comes back by name, as in
    // ../kiv_newload_ab12cd/outside/far.qvo. Both far.qvo words lead to a bundle that exists, so
    // it is the form of the word that keeps it from being loaded.
    const Case cases[] = {
        {"near.qvo", true},
        {"outside/far.qvo", false},
        {"../" + fs::path(folder).filename().string() + "/outside/far.qvo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        console.lines.clear();
        // Set again for each row, as an override serves one resolution only.
        loader_setpath(0x694C6158, here);  // an external in the folder of the file being read
        EXPECT_EQ(newload(sym(c.word.c_str()), 0, nullptr), nullptr);
        ASSERT_FALSE(console.lines.empty());
        EXPECT_EQ(console.lines.back(), c.word + ": No such object");
        // The "No such object" line comes in every row, so a second line can only come from an
        // attempt to load: near.qvo gives at least two lines, the others exactly one.
        EXPECT_EQ(console.lines.size() > 1, c.tried);
    }
}

}  // namespace
}  // namespace kiv::test
