// Loading patcher files: sniffing, parse errors, recursion, the parse cache, instance
// arguments, reference pages and start-up files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/binbuf.h"
#include "kiv/jaccess.h"
#include "kiv/fileref.h"
#include "kiv/jloading.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/pathlist.h"
#include "patcher/support/folder_fixture.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

constexpr t_fourcc kLoadingJSON = 0x4A534F4E;
constexpr t_fourcc kTEXT = 0x54455854;
constexpr t_fourcc kKIVB = 0x6B697662;

// Messages the fake application object received.
std::vector<std::string>& app_log()
{
    // Lives as long as the process, so SetUp empties it for each test.
    static std::vector<std::string> log;
    return log;
}

// The object header comes first, which is what lets a tapp be handled as a plain object.
struct tapp {
    object ob;
};

// Answers null: the answer of a text's last message is taken for the object the text made.
void* tapp_anything(tapp*, symbol* s, t_atom_long argc, atom* argv)
{
    // Writes a message as its name followed by its symbol arguments; numbers are left out. The
    // message ping with the symbol pong becomes "ping pong".
    std::string line = s->name;
    for (t_atom_long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == atomtype_symbol)
            line += std::string(" ") + atom_getsym(argv + i)->name;
    app_log().push_back(line);
    return nullptr;
}

// A box whose constructor loads the file named in the test's slot: nested loads.
std::string& nested_file()
{
    // A box constructor receives only its message arguments, so the test leaves the file name and
    // path in these static slots before it loads the outer file.
    static std::string name;
    return name;
}
short& nested_path()
{
    static short path;
    return path;
}
std::vector<void*>& nested_results()
{
    // Keeps what nested loads returned. The patchers in it belong to the test: SetUp empties the
    // list without freeing them.
    static std::vector<void*> r;
    return r;
}

// The nested load runs while the outer file is still being loaded, which is what brings the
// recursion check and the parse cache into play. The box is made whatever the load returns, so a
// refused file does not cost the outer patcher its box.
void* tnest_new(symbol* s, t_atom_long argc, atom* argv)
{
    void* made = lowload_type(nested_file().c_str(), nested_path(), kLoadingJSON, 0, nullptr, 0);
    nested_results().push_back(made);
    return tbox_new(s, argc, argv);
}

// A box whose constructor loads "chainN.kivpat" with N one more than its own file's.
int& chain_next()
{
    static int n;
    return n;
}

// The number is raised before the load starts, so the box in the loaded file already sees the next
// one: the box of chain0 loads chain1, whose box loads chain2. A refused load has used up its
// number too. Results are stored after the load returns, so the deepest patcher comes first in the
// list, and nulls are not stored.
void* tchain_new(symbol* s, t_atom_long argc, atom* argv)
{
    const std::string name = "chain" + std::to_string(chain_next()++) + ".kivpat";
    if (void* made = lowload_type(name.c_str(), nested_path(), kLoadingJSON, 0, nullptr, 0))
        nested_results().push_back(made);
    return tbox_new(s, argc, argv);
}

int& parse_calls()
{
    static int n;
    return n;
}

// Counts the call and passes it on unchanged, so documents are still really parsed.
t_kiv_err counting_parse_len(t_jsonreader* x, const char* text, t_atom_long length, atom* result)
{
    ++parse_calls();
    return jsonreader_parse_len(x, text, length, result);
}

// Adds to the folder fixture an application object, made only when a test calls bind_app(), and
// clears the static logs that would otherwise carry over between tests.
class Loading : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        app_log().clear();
        nested_results().clear();
    }
    void TearDown() override
    {
        // Unbound before the object is freed, so that the symbol does not point to freed memory.
        gensym("kiv")->binding = nullptr;
        if (app)
            object_free(app);
        FolderTest::TearDown();
    }
    void bind_app()
    {
        using kiv::objects::as_method;
        // The class outlives the test that registers it, so later tests find it here and make only
        // a new object.
        kivclass* c = class_findbyname(sym("nobox"), sym("tapp"));
        if (!c) {
            c = class_new("tapp", nullptr, nullptr, sizeof(tapp), nullptr, 0);
            // A method named anything receives the messages for which the class has no method of
            // its own, here with all their arguments as a list.
            class_addmethod(c, as_method(&tapp_anything), "anything", atomtype_gimme, 0);
            class_register(sym("nobox"), c);
        }
        // The class was made without a constructor, so the object is allocated directly from it.
        app = static_cast<object*>(object_alloc(c));
        gensym("kiv")->binding = app;
    }
    // tnest_new ends in tbox_new, so the class must have the size and the free method of a tbox.
    void nesting_class()
    {
        using kiv::objects::as_method;
        kivclass* c = class_new("tnest", as_method(&tnest_new), as_method(&tbox_free), sizeof(tbox), nullptr,
                                atomtype_gimme, 0);
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        class_register(sym("box"), c);
    }
    object* app = nullptr;
};

// A file is first sniffed for the quoted word "patcher" near its start, then parsed. In b.json the
// word begins at offset 13 and is seen; in d.json a brace and 300 spaces put it at offset 301.
// c.json passes the sniffing, because the word is there as a value, and fails afterwards for want
// of the entry.
TEST_F(Loading, OnlyQuotedPatcherNearTheStartMakesAPatcher)
{
    const std::string late(300, ' ');
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"a.json", R"({"patcher": {"boxes": [], "lines": []}})", true},
        {"b.json", R"({"other": 1, "patcher": {"boxes": []}})", true},
        {"c.json", R"({"other": "patcher"})", false},               // then "patcher" is missing
        {"d.json", "{" + late + R"("patcher": {}})", false},      // too late to be seen
        {"e.json", R"({"patch": 1})", false},
    };
    for (const Case& c : cases) {
        write(c.name, c.text);
        void* made = jpatcher_load_namespace(c.name, folder, 0, nullptr, nullptr);
        EXPECT_EQ(made != nullptr, c.loads) << c.name;
        if (made)
            object_free(made);
        // The low-level road treats a non-patcher as text and makes nothing of it.
        if (!c.loads) {
            EXPECT_EQ(lowload_type(c.name, folder, kLoadingJSON, 0, nullptr, 0), nullptr) << c.name;
        }
    }
}

TEST_F(Loading, ParseErrorsAndMissingPatcherAreReported)
{
    // The array opened after "boxes" is closed by a brace, so the text passes the sniffing and
    // fails in the parser.
    write("broken.kivpat", R"({"patcher": {"boxes": [}})");
    EXPECT_EQ(jpatcher_load("broken.kivpat", folder, 0, nullptr), nullptr);
    EXPECT_TRUE(console.posted("error parsing patcher file broken.kivpat"));
    // The line that names the file must not stand alone; at least one more goes with it.
    ASSERT_GE(console.lines.size(), 2u);

    t_dictionary* d = dictionary_fromjson(R"({"other": 1})");
    EXPECT_EQ(jpatcher_load_fromdictionary("x.kivpat", folder, d, 0, nullptr), nullptr);
    EXPECT_TRUE(console.posted("patcher file x.kivpat missing patcher!"));
    // A refused load leaves the dictionary with its caller, who frees it.
    object_free(d);

    // An empty buffer gives a new empty patcher.
    void* empty = jpatcher_load_frombuffer(nullptr, 0, "", 0, 0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(linklist_getsize(static_cast<t_jpatcher*>(empty)->boxes), 0);
    object_free(empty);
}

// The only box of the file loads that same file. The inner load is refused with null, the box is
// made all the same, and the outer patcher is completed. Exactly one nested result shows that the
// first repetition was stopped, not a later one.
TEST_F(Loading, AFileThatLoadsItselfIsRefusedAndTheOuterOneLoads)
{
    nesting_class();
    write("self.kivpat", R"({"patcher": {"boxes": [{"box": {"kivclass": "tnest", "patching_rect": [1, 2, 30, 20]}}],
                             "lines": []}})");
    nested_file() = "self.kivpat";
    nested_path() = folder;
    void* outer = fileload("self.kivpat", folder);
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(console.posted("patcher attempting to load itself: self.kivpat"));
    EXPECT_TRUE(console.posted("perhaps you have mistakenly named a patcher file the same name as an object it "
                               "contains. this is not permitted."));
    ASSERT_EQ(nested_results().size(), 1u);
    EXPECT_EQ(nested_results()[0], nullptr);
    object_free(outer);
}

TEST_F(Loading, AnAbstractionUsedTenTimesIsParsedOnce)
{
    nesting_class();
    kivclass* reader = class_findbyname(sym("nobox"), sym("jsonreader"));
    ASSERT_NE(reader, nullptr);
    // Puts the counter in the reader class itself, so it sees every parse made through that
    // method, whichever loading function asks for it. Nothing takes it out again, which is why the
    // count is set to 0 just before the load.
    class_addmethod(reader, kiv::objects::as_method(&counting_parse_len), "parse_len", atomtype_cant, 0);
    write("abs.kivpat", R"({"patcher": {"boxes": [], "lines": []}})");
    std::string boxes;
    for (int i = 0; i < 10; ++i)
        boxes += std::string(i ? "," : "") + R"({"box": {"kivclass": "tnest", "patching_rect": [1, 2, 30, 20]}})";
    write("outer.kivpat", R"({"patcher": {"boxes": [)" + boxes + R"(], "lines": []}})");
    nested_file() = "abs.kivpat";
    nested_path() = folder;
    parse_calls() = 0;
    void* outer = fileload("outer.kivpat", folder);
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(nested_results().size(), 10u);
    for (void* made : nested_results())
        EXPECT_NE(made, nullptr);
    // Nine of the ten nested loads take the document kept from the first, yet each gives a patcher
    // of its own.
    EXPECT_EQ(parse_calls(), 2);  // the outer file and the abstraction
    // The nested patchers are not part of the outer one, so they are freed one by one.
    for (void* made : nested_results())
        object_free(made);
    object_free(outer);
    // A later top-level load parses again: the cache lived only for that load.
    void* again = fileload("abs.kivpat", folder);
    EXPECT_EQ(parse_calls(), 3);
    object_free(again);
}

// A file loaded for itself alone makes its cords from entries of every form, in their places,
// and reports the ones that make none by their place.
TEST_F(Loading, CordsOfAFileAreMadeWhateverFormTheirEntriesTake)
{
    // Proxies are the inlets beyond the first, so a box with 2 inlets is written with "proxies":
    // 1. The x position serves as the box's name in the checks below.
    const auto box = [](const char* id, int x, int inlets, int outlets) {
        return R"({"box": {"id": ")" + std::string(id) + R"(", "kivclass": "tbox", "proxies": )" +
               std::to_string(inlets - 1) + R"(, "outlets": )" + std::to_string(outlets) + R"(, "patching_rect": [)" +
               std::to_string(x) + ", 5, 30, 20]}}";
    };
    // Entries 0, 1, 2 and 5 make cords: a plain one, one with attributes, one with an unknown key
    // inside the patchline and one with a key beside it. Entries 3 and 4 have the wrong form, and
    // entry 6 names a box that does not exist.
    write("cords.kivpat", R"({"patcher": {"boxes": [)" + box("obj-1", 10, 1, 2) + "," + box("obj-2", 20, 2, 1) + "," +
                              box("obj-3", 30, 2, 0) + R"(], "lines": [
        {"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
        {"patchline": {"source": ["obj-1", 1], "destination": ["obj-2", 1], "hidden": 1,
                       "color": [0.5, 0.25, 0.125, 1.0], "midpoints": [5, 6, 7, 8]}},
        {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0], "note": {"why": "nested"}}},
        7,
        {"other": 1},
        {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 1]}, "order": 0},
        {"patchline": {"source": ["obj-9", 0], "destination": ["obj-3", 0]}}]}})");
    auto* p = static_cast<object*>(jpatcher_load("cords.kivpat", folder, 0, nullptr));
    ASSERT_NE(p, nullptr);
    std::vector<std::string> made;
    for (object* l = jpatcher_get_firstline(p); l; l = jpatchline_get_nextline(l)) {
        // Each cord is written as source x, outlet, destination x, inlet and its attributes. Entry
        // 1 gives "10:1>20:1 hidden coloured mid2": its four midpoint numbers are two points.
        const auto x = [](object* b) { return std::to_string(static_cast<int>(reinterpret_cast<t_jbox*>(b)->b_patching_rect.x)); };
        t_jrgba c{};
        // The green value 0.25 is a power of two and so exact in binary, which allows the plain
        // comparison below.
        jpatchline_get_color(l, &c);
        made.push_back(x(jpatchline_get_box1(l)) + ":" + std::to_string(jpatchline_get_outletnum(l)) + ">" +
                       x(jpatchline_get_box2(l)) + ":" + std::to_string(jpatchline_get_inletnum(l)) +
                       (jpatchline_get_hidden(l) ? " hidden" : "") +
                       (c.green == 0.25 ? " coloured" : "") + " mid" + std::to_string(jpatchline_get_nummidpoints(l)));
    }
    // Sorting makes the comparison independent of the order in which the patcher lists its cords.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"10:0>20:0 mid0", "10:1>20:1 hidden coloured mid2", "20:0>30:0 mid0",
                                              "20:0>30:1 mid0"}));
    EXPECT_TRUE(console.posted("dropped lines[3]: not a dictionary"));
    EXPECT_TRUE(console.posted("dropped lines[4]: no patchline dictionary"));
    EXPECT_TRUE(console.posted("patchcord source not found"));
    // Entry 6 belongs here as well: its form is right, so it is reported as a missing source and
    // not as a dropped entry.
    for (int place : {0, 1, 2, 5, 6})
        EXPECT_FALSE(console.posted("dropped lines[" + std::to_string(place) + "]")) << place;
    object_free(p);
}

// An instance holds ten arguments: the unique number at index 0, then places 1 to 9. With 7 and
// seven given, indexes 1 and 2 hold them and 3 to 9 are the integer 0.
TEST_F(Loading, InstanceArgumentsArePaddedAndZeroIsUnique)
{
    write("inst.kivpat", R"({"patcher": {"boxes": [], "lines": []}})");
    atom args[2];
    atom_setlong(args, 7);
    atom_setsym(args + 1, sym("seven"));
    void* first = intload_type("inst.kivpat", folder, kLoadingJSON, 2, args);
    void* second = intload_type("inst.kivpat", folder, kLoadingJSON, 2, args);
    ASSERT_TRUE(first && second);
    auto arguments = [](void* p) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        object_attr_getvalueof(p, gensym("arguments"), &ac, &av);
        std::vector<atom> out(av, av + ac);
        // The array comes from the attribute getter and is the caller's to free, so the atoms are
        // copied out first.
        sysmem_freeptr(av);
        return out;
    };
    auto a = arguments(first);
    auto b = arguments(second);
    ASSERT_EQ(a.size(), 10u);
    ASSERT_EQ(b.size(), 10u);
    // Both loads had the same arguments, so index 0 is where the two instances must differ.
    EXPECT_NE(atom_getlong(&a[0]), atom_getlong(&b[0]));
    EXPECT_EQ(atom_getlong(&a[1]), 7);
    EXPECT_EQ(atom_getsym(&a[2]), sym("seven"));
    for (size_t i = 3; i < 10; ++i) {
        EXPECT_EQ(atom_gettype(&a[i]), atomtype_long) << i;
        EXPECT_EQ(atom_getlong(&a[i]), 0) << i;
    }
    object_free(first);
    object_free(second);
}

// The load becomes a message to the application object. It returns null because no object is made,
// not because the file was refused.
TEST_F(Loading, ReferencePagesAreShownNotLoaded)
{
    bind_app();
    write("thing.kivref.xml", "<page/>");
    EXPECT_EQ(lowload_type("thing.kivref.xml", folder, kTEXT, 0, nullptr, 1), nullptr);
    ASSERT_EQ(app_log().size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(app_log()[0].rfind("showdoc ", 0), 0u);
    EXPECT_NE(app_log()[0].find("thing.kivref.xml"), std::string::npos);
}

TEST_F(Loading, StartupFilesSendCommentsToTheApplication)
{
    bind_app();
    write("start.txt", "kiv ping;\n// a note;\n");
    // Cleared beforehand, so the check at the end shows that loading left no binding behind on
    // this symbol.
    gensym("//")->binding = nullptr;
    startupfile("start.txt", folder, kTEXT);
    // The line "// a note" is the message "a note" to the application object.
    EXPECT_EQ(app_log(), (std::vector<std::string>{"ping", "a note"}));
    EXPECT_EQ(gensym("//")->binding, nullptr);
}

// Binary message files in the fast form are evaluated with the arguments; a missing one makes
// nothing.
TEST_F(Loading, BinaryMessageFilesLoadThroughTheFastForm)
{
    bind_app();
    binbuf* b = binbuf_new();
    char text[] = "kiv ping $1;";
    // binbuf_text takes the address of a pointer to the text, hence this extra variable.
    char* handle = text;
    ASSERT_EQ(binbuf_text(b, &handle, static_cast<long>(std::strlen(text))), 0);
    char name[] = "msgs.kivb";
    ASSERT_EQ(binbuf_write(b, name, folder, 1), 0);
    object_free(b);
    atom arg;
    atom_setsym(&arg, sym("pong"));
    // The $1 is stored as written and filled in at loading, which gives "ping pong". Nothing
    // refers to the second argument, so it leaves no trace in the log.
    atom args[2] = {arg, arg};
    lowload_type("msgs.kivb", folder, kKIVB, 2, args, 0);
    EXPECT_EQ(app_log(), (std::vector<std::string>{"ping pong"}));
    EXPECT_EQ(lowload_type("absent.kivb", folder, kKIVB, 0, nullptr, 0), nullptr);
}

TEST_F(Loading, NestingIsBoundedByDepthAsWellAsByName)
{
    using kiv::objects::as_method;
    kivclass* c = class_new("tchain", as_method(&tchain_new), as_method(&tbox_free), sizeof(tbox), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    class_register(sym("box"), c);
    // Every file holds one box that loads the next file: names never repeat.
    const int files = LOADER_MAXDEPTH + 10;
    // Writes LOADER_MAXDEPTH + 11 files, so the chain is ended by the depth limit and not by a
    // file that is absent.
    for (int i = 0; i <= files; ++i)
        write(("chain" + std::to_string(i) + ".kivpat").c_str(),
              R"({"patcher": {"boxes": [{"box": {"kivclass": "tchain", "patching_rect": [0, 0, 20, 20]}}]}})");
    nested_path() = folder;
    // The test opens chain0 itself, so the first box has to ask for number 1.
    chain_next() = 1;
    void* outer = fileload("chain0.kivpat", folder);
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(console.posted("nested too deeply"));
    // The counter starts at 1 and rises by one for each nested attempt, the refused one included.
    // This bound therefore allows at most LOADER_MAXDEPTH attempts.
    EXPECT_LE(chain_next(), LOADER_MAXDEPTH + 1);
    object_free(outer);
    // The deepest patcher was stored first, so walking backwards frees the outermost nested one
    // first.
    for (auto it = nested_results().rbegin(); it != nested_results().rend(); ++it)
        object_free(*it);
    nested_results().clear();
}

// A box whose constructor frees the patcher it is made in.
void* tfreesitspatcher_new(symbol*, t_atom_long, atom*)
{
    // While boxes are being made, #P is bound to the patcher they go into, so this frees the
    // patcher whose loading is still under way.
    object_free(gensym("#P")->binding);
    return nullptr;
}

void register_tfreesitspatcher()
{
    using kiv::objects::as_method;
    // Two tests call this and a class stays registered between them, so it is made only the first
    // time.
    if (!class_findbyname(sym("box"), sym("tfreesitspatcher"))) {
        kivclass* c = class_new("tfreesitspatcher", as_method(&tfreesitspatcher_new), nullptr, sizeof(tbox), nullptr,
                                atomtype_gimme, 0);
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        class_register(sym("box"), c);
    }
}

// The freeing box stands in the middle on purpose: one box is already in the patcher, while
// another box and a cord are still to come. Loading must notice the loss before it goes on to
// either.
const char* const kFreesItsPatcherText = R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "kivclass": "tbox", "outlets": 1, "patching_rect": [1, 2, 30, 20]}},
        {"box": {"id": "obj-2", "kivclass": "tfreesitspatcher", "patching_rect": [1, 40, 30, 20]}},
        {"box": {"id": "obj-3", "kivclass": "tbox", "patching_rect": [1, 80, 30, 20]}}],
        "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-3", 0]}}]}})";

// A file whose second box frees the patcher being loaded: every road that loads it reports the
// load failed and gives no patcher (nothing of it is touched after).
TEST_F(Loading, AFileWhoseBoxFreesItsPatcherLoadsNothing)
{
    register_tfreesitspatcher();
    const std::string text = kFreesItsPatcherText;
    write("frees.kivpat", text);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below can capture nothing and get the folder
        // and the text as parameters.
        void* (*load)(short folder, const std::string& text);
    };
    const Case cases[] = {
        {"fileload", [](short f, const std::string&) { return fileload("frees.kivpat", f); }},
        {"whole text",
         [](short f, const std::string& t) {
             // The text is handed over directly, but the name is still needed for the message
             // expected below.
             return jpatcher_load_frombuffer("frees.kivpat", f, t.c_str(), static_cast<t_atom_long>(t.size()), 0,
                                             nullptr);
         }},
        {"cached document, twice",
         [](short f, const std::string&) {
             // Within a bulk load the parsed document is kept, so the second load starts from what
             // the failed first one left. Returning whichever result is not null makes the row
             // fail if either load gives a patcher.
             jpatcher_bulk_load_begin();
             void* first = jpatcher_load("frees.kivpat", f, 0, nullptr);
             void* again = jpatcher_load("frees.kivpat", f, 0, nullptr);
             jpatcher_bulk_load_end();
             return first ? first : again;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the message of the row before would satisfy the check.
        console.lines.clear();
        EXPECT_EQ(c.load(folder, text), nullptr);
        EXPECT_TRUE(console.posted("patcher file frees.kivpat: its patcher could not be made"));
    }
}

// The same file loaded by a box of another file while that box is made (its patcher's free then
// waits for the outer creation's sends): the nested load gives no patcher, the outer file loads.
TEST_F(Loading, ANestedFileWhoseBoxFreesItsPatcherLoadsNothing)
{
    register_tfreesitspatcher();
    nesting_class();
    write("frees.kivpat", kFreesItsPatcherText);
    write("holder.kivpat", R"({"patcher": {"boxes": [
        {"box": {"kivclass": "tnest", "patching_rect": [1, 2, 30, 20]}},
        {"box": {"kivclass": "tbox", "patching_rect": [1, 40, 30, 20]}}], "lines": []}})");
    nested_file() = "frees.kivpat";
    nested_path() = folder;
    auto outer = static_cast<t_jpatcher*>(fileload("holder.kivpat", folder));
    ASSERT_NE(outer, nullptr);
    // Both boxes are there: the one whose nested load failed and the one after it, so the outer
    // load went on undisturbed.
    EXPECT_EQ(linklist_getsize(outer->boxes), 2);
    EXPECT_EQ(nested_results(), std::vector<void*>{nullptr});
    EXPECT_TRUE(console.posted("patcher file frees.kivpat: its patcher could not be made"));
    // EXPECT_EQ lets the test continue after a mismatch, so a patcher returned against expectation
    // is still freed.
    for (void* made : nested_results())
        if (made)
            object_free(made);
    object_free(outer);
}

}  // namespace
}  // namespace kiv::test

#include "kiv/jnameload.h"

namespace kiv::test {
namespace {

TEST_F(Loading, NamesAreFoundOnTheSearchPathWithInstanceArguments)
{
    write("named.kivpat", R"({"patcher": {"boxes": [], "lines": []}})");
    // The test folder becomes the default path for two calls only. The old one is put back before
    // the first ASSERT, because a failing ASSERT leaves the test at once and would keep the
    // default on a temporary folder.
    const short old = path_getdefault();
    path_setdefault(folder, 0);
    atom arg;
    atom_setlong(&arg, 42);
    void* made = nameload("named.kivpat", 1, &arg, 0);
    EXPECT_EQ(nameload("absent.kivpat", 0, nullptr, 0), nullptr);
    path_setdefault(old, 0);
    ASSERT_NE(made, nullptr);
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(made, gensym("arguments"), &ac, &av);
    // One argument is padded to the full ten: the unique number, then 42 at index 1, then the
    // rest.
    ASSERT_EQ(ac, 10);
    EXPECT_EQ(atom_getlong(av + 1), 42);
    sysmem_freeptr(av);
    // The event context of a load must not stay set once the load is over.
    EXPECT_EQ(jpatcher_loading_eventcontext(), 0);
    object_free(made);
}

}  // namespace
}  // namespace kiv::test
