// Object collections and file collections through the program's own start-up: recent and
// favourite objects recorded, capped, saved to the simple preferences and read back after a
// restart; collection files of the user's folder, the factory list and a package listed, found,
// written, renamed and deleted, with the manager's notifications; names that would leave the
// collections folder refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/own_program_folder.h"
#include "app/program_support.h"
#include "collections/collection.h"
#include "collections/objectcollection.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attrargs.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jtextfield.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "prefs/simpleprefs.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::TempFolder;

// Symbols are interned, so equal texts give the same pointer and the tests compare symbols with
// plain ==.
symbol* csym(const char* s)
{
    return gensym(s);
}

// An empty name gives the path of the folder itself. The result code is not looked at; the buffer
// starts as an empty string.
std::string colltest_absolute(short path, const char* name = "")
{
    char out[MAX_PATH_CHARS] = "";
    path_toabsolutesystempath(path, name, out);
    return out;
}

// A file that is missing or cannot be opened reads as an empty string, so a text comparison fails
// instead of throwing.
std::string colltest_read_text(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An atom that is not a symbol becomes "?" and keeps its place, so a wrong type shows up in the
// compared list instead of shortening it.
std::vector<std::string> colltest_symbols_of(long ac, const atom* av)
{
    std::vector<std::string> out;
    for (long i = 0; i < ac; ++i)
        out.push_back(atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i)->name : "?");
    return out;
}

// The manager's notifications, as "message name".
struct CollNotes {
    // The header comes first so that a pointer to the struct also serves as an object pointer,
    // which is how the fixture holds it.
    object ob;
};
// Null until the first SetUp registers the class; later tests in the same process reuse it.
kivclass* s_collnotes_class = nullptr;

// Shared by the notify method and the tests. It outlives each fixture, so SetUp empties it.
std::vector<std::string>& coll_notes()
{
    static std::vector<std::string> v;
    return v;
}

// Casts data to a symbol without a check, so the listener may only be attached to a sender that
// passes one. The collection manager passes the collection's name, which gives entries such as
// "modified Beats".
t_kiv_err collnotes_notify(CollNotes*, symbol*, symbol* msg, void*, void* data)
{
    coll_notes().push_back(std::string(msg->name) + " " + static_cast<symbol*>(data)->name);
    return 0;
}

// The program over an interfaces folder of its own (with a factory collection list), the package
// "Kit" with a "collections" folder, and the user's program folder in Documents.
class CollectionsInProgram : public ::testing::Test {
protected:
    // The factory list and the package are on disk before start(), so the starting program can see
    // them. The user's folder comes afterwards, because its path is asked of the running program.
    void SetUp() override
    {
        const fs::path root = folder_.path();
        own_ = std::make_unique<kiv::test::OwnProgramFolder>(root, command_line());
        const fs::path& interfaces = own_->interfaces();
        // Covers a collection one level deep, one two levels deep, one at the top and an entry
        // without contents. The nested ones are addressed by path, as in "Drums/Deeper/Toms".
        std::ofstream(interfaces / "factory_content.json") << R"({"collections": [
          {"name": "Drums", "type": "container", "contents": [
            {"name": "Kicks", "type": "query", "contents": ["kick"]},
            {"name": "Deeper", "type": "container", "contents": [{"name": "Toms", "type": "filelist", "contents": ["t.wav"]}]}]},
          {"name": "Loose", "type": "filelist", "contents": ["l.wav"]},
          {"name": "no contents"}]})";
        const fs::path package = root / "packages" / "Kit";
        fs::create_directories(package / "collections");
        std::ofstream(package / "package-info.json") << R"({"name": "Kit"})";
        package_ = package / "collections";
        start();
        // The program folder in Documents, which the runtime never makes itself.
        kivfolder_ = fs::path(colltest_absolute(path_userdocfolder())) / path_userkivfoldername();
        // Must be read before the next line creates the folder; afterwards it would always be
        // false and TearDown would never remove a folder made here.
        made_kivfolder_ = !fs::exists(kivfolder_);
        fs::create_directories(kivfolder_);
        // Only the path is set. The folder itself is left unmade, since one test checks that the
        // program creates it; write_file makes it for the others.
        user_ = kivfolder_ / "collections";
        // The class outlives a stop of the layers, so it is registered once per process and not
        // once per test.
        if (!s_collnotes_class) {
            s_collnotes_class = class_new("test_collnotes", nullptr, nullptr, sizeof(CollNotes), nullptr, 0);
            class_addmethod(s_collnotes_class, reinterpret_cast<method>(&collnotes_notify), "notify", atomtype_cant, 0);
            class_register(csym("nobox"), s_collnotes_class);
        }
        coll_notes().clear();
    }

    // The order matters: the listener is detached while the manager still exists, then the layers
    // stop, and only then are the folders and files they use removed.
    void TearDown() override
    {
        if (listener_) {
            object_detach_byptr(listener_, collection_manager());
            object_free(listener_);
        }
        if (started_)
            kiv::app::stop_layers();
        own_.reset();
        // Nothing of this test is left for the process's later starts.
        // The program folder may hold the Settings folder (and the temporary folder in it), which
        // later starts in this process still use: only what this test made goes.
        std::error_code ec;
        // The error_code overloads keep a failed removal from throwing out of TearDown.
        fs::remove_all(user_, ec);
        if (made_kivfolder_)
            fs::remove(kivfolder_, ec);  // only when empty
        // Without this the lists recorded by one test would be restored at the start of the next.
        fs::remove(settings_file_, ec);
    }

    // One source for the options, so the program folder and every start or restart are set up
    // alike.
    static kiv::app::CommandLine command_line()
    {
        kiv::app::CommandLine cl;
        cl.headless = true;
        return cl;
    }

    void start()
    {
        ASSERT_EQ(kiv::app::start_layers(command_line()), 0);
        // Set before the checks that follow, so TearDown stops the layers even when the settings
        // folder is not found.
        started_ = true;
        short settings = 0;
        ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
        settings_file_ = colltest_absolute(settings, SIMPLEPREFS_FILENAME);
    }

    // Simulates quitting and launching again. The flag is false in between, so a failing second
    // start does not make TearDown stop the layers twice.
    void restart()
    {
        kiv::app::stop_layers();
        started_ = false;
        start();
    }

    // Only notifications sent after this call are recorded. The listener is registered under a
    // unique symbol, so its name cannot clash with another object's.
    void listen()
    {
        listener_ = static_cast<object*>(object_alloc(s_collnotes_class));
        object_register(csym("nobox"), symbol_unique(), listener_);
        ASSERT_EQ(object_attach_byptr(listener_, collection_manager()), 0);
    }

    // Serves the queue a fixed three times, so work that a task queues in turn gets a later pass
    // to run in. Saving the object collections is such a deferred task.
    static void run_queue()
    {
        for (int i = 0; i < 3; ++i)
            sched_dequeue();
    }

    // The list as recorded in the collection of "ns|kind".
    static std::vector<std::string> list_of(const char* ns, const char* kind, const char* list)
    {
        // A missing collection, a missing list and an empty list all give an empty vector. Nothing
        // fetched here is freed: the collection and its atoms stay with their owner.
        t_objectcollection* x = objectcollection_lookup(csym(ns), csym(kind));
        long ac = 0;
        atom* av = nullptr;
        if (!x || !dictionary_hasentry(x->lists, csym(list)) || dictionary_getatoms(x->lists, csym(list), &ac, &av) != 0)
            return {};
        return colltest_symbols_of(ac, av);
    }

    // The saved list: simple preferences > "objectcollection" > key > list; null when missing.
    static bool saved_list(const char* key, const char* list, std::vector<std::string>* out)
    {
        // Walks down one level at a time and stops at the first that is missing, returning false
        // and leaving *out untouched. The key joins namespace and kind with a bar, as in
        // "box|newobj".
        object* all = nullptr;
        object* lists = nullptr;
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getdictionary(simpleprefs_dictionary(), csym("objectcollection"), &all) != 0 || !all ||
            dictionary_getdictionary(reinterpret_cast<t_dictionary*>(all), csym(key), &lists) != 0 || !lists ||
            dictionary_getatoms(reinterpret_cast<t_dictionary*>(lists), csym(list), &ac, &av) != 0)
            return false;
        *out = colltest_symbols_of(ac, av);
        return true;
    }

    // The stream is a temporary, so the file is flushed and closed before the function returns and
    // the program can read it at once.
    static void write_file(const fs::path& p, const std::string& text)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    // The contents go in as raw JSON, so the caller supplies brackets and quotes and can nest one
    // result inside another to build a container. Name and type are not escaped.
    static std::string coll_json(const char* name, const char* type, const std::string& contents)
    {
        return std::string(R"({"name": ")") + name + R"(", "type": ")" + type + R"(", "contents": )" + contents + "}";
    }

    // A failing call and one without a result both give an empty vector. The array belongs to the
    // caller, and its atoms are copied to strings before it is freed.
    static std::vector<std::string> all_names(long flags)
    {
        t_atomarray* names = nullptr;
        if (collection_getallnames(&names, flags) != 0 || !names)
            return {};
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(names, &ac, &av);
        std::vector<std::string> out = colltest_symbols_of(ac, av);
        object_free(names);
        return out;
    }

    // Declared before own_, so it is destroyed after it and the folder outlasts what is built
    // inside it.
    TempFolder folder_;
    std::unique_ptr<kiv::test::OwnProgramFolder> own_;
    bool started_ = false;
    bool made_kivfolder_ = false;
    fs::path kivfolder_;
    fs::path user_;
    fs::path package_;
    // Filled by start(); the tests read or replace this file, and TearDown deletes it.
    std::string settings_file_;
    // Stays null in tests that never call listen(), and TearDown then skips the detaching.
    object* listener_ = nullptr;
};

// ---- object collections ----

TEST_F(CollectionsInProgram, RecordingPutsTheEntryFirstAndSavesOnlyAChange)
{
    // The steps build on one another. Adding "A" to {"B", "A"} moves it to the front without a
    // second copy; adding it again, or adding an empty text, changes nothing and therefore saves
    // nothing.
    struct Step {
        const char* text;
        std::vector<std::string> list;
        bool saves;
    } steps[] = {
        {"A", {"A"}, true},
        {"B", {"B", "A"}, true},
        {"A", {"A", "B"}, true},
        {"A", {"A", "B"}, false},
        {"", {"A", "B"}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        // Removes what the previous step saved, so an entry found afterwards proves that this step
        // saved. Otherwise the fourth step would find the save of the third.
        dictionary_deleteentry(simpleprefs_dictionary(), csym("objectcollection"));
        objectcollection_addtext(csym("box"), csym("newobj"), csym("recent"), csym(s.text));
        run_queue();
        EXPECT_EQ(list_of("box", "newobj", "recent"), s.list);
        std::vector<std::string> saved;
        EXPECT_EQ(saved_list("box|newobj", "recent", &saved), s.saves);
        if (s.saves)
            EXPECT_EQ(saved, s.list);
    }
}

TEST_F(CollectionsInProgram, RecentDropsItsOldestAtTwentyAndFavoriteGrows)
{
    struct Case {
        const char* list;
        size_t size;
        const char* last;
    } cases[] = {{"recent", 20, "e1"}, {"favorite", 21, "e0"}, {"other", 21, "e0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Adds 21 entries, e0 to e20, newest first. "recent" holds 20, so e0 falls off and e1 is
        // last; the other lists keep all 21 and end with e0.
        for (int i = 0; i <= 20; ++i)
            objectcollection_addtext(csym("caps"), csym("newobj"), csym(c.list), gensym(("e" + std::to_string(i)).c_str()));
        const std::vector<std::string> got = list_of("caps", "newobj", c.list);
        ASSERT_EQ(got.size(), c.size);
        EXPECT_EQ(got.front(), "e20");
        EXPECT_EQ(got.back(), c.last);
    }
}

TEST_F(CollectionsInProgram, ListsComeBackInOrderAfterARestart)
{
    for (const char* t : {"a", "b", "c"})
        objectcollection_addtext(csym("box"), csym("newobj"), csym("recent"), csym(t));
    objectcollection_addtext(csym("wom"), csym("newobj"), csym("favorite"), csym("x"));
    // Quitting before the save task ran loses nothing.
    restart();
    EXPECT_EQ(list_of("box", "newobj", "recent"), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(list_of("wom", "newobj", "favorite"), (std::vector<std::string>{"x"}));
    // Looks into the file itself, so the lists are known to have come back through the settings
    // file and not from memory left in the process.
    EXPECT_NE(colltest_read_text(settings_file_).find("box|newobj"), std::string::npos) << colltest_read_text(settings_file_);
}

TEST_F(CollectionsInProgram, RestoringSkipsKeysWithoutABarEmptyListsAndObjects)
{
    // Stopping comes first because quitting saves the collections, which would overwrite the file
    // written below.
    kiv::app::stop_layers();
    started_ = false;
    // An edited file may hold objects where names belong: they are left out.
    write_file(settings_file_, R"({"objectcollection": {"nobar": {"recent": ["z"]},
      "box|newobj": {"recent": ["q", "p"], "empty": [], "odd": [{"a": 1}, "kept", [1, 2]], "whole": {"b": 2}}}})");
    start();
    // The saved order is kept as it stands, first entry first; restoring does not add the entries
    // one by one, which would turn them round to {"p", "q"}.
    EXPECT_EQ(list_of("box", "newobj", "recent"), (std::vector<std::string>{"q", "p"}));
    EXPECT_EQ(list_of("box", "newobj", "odd"), (std::vector<std::string>{"kept"}));
    objectcollection_addtext(csym("box"), csym("newobj"), csym("odd"), csym("new"));
    EXPECT_EQ(list_of("box", "newobj", "odd"), (std::vector<std::string>{"new", "kept"}));
    // Saves directly instead of through the queue. The saved dictionary is then rebuilt from the
    // restored lists alone, so the skipped key and the lists without names are gone from it.
    objectcollection_save();
    object* all = nullptr;
    ASSERT_EQ(dictionary_getdictionary(simpleprefs_dictionary(), csym("objectcollection"), &all), 0);
    auto* d = reinterpret_cast<t_dictionary*>(all);
    EXPECT_FALSE(dictionary_hasentry(d, csym("nobar")));
    object* lists = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, csym("box|newobj"), &lists), 0);
    EXPECT_FALSE(dictionary_hasentry(reinterpret_cast<t_dictionary*>(lists), csym("empty")));
    EXPECT_FALSE(dictionary_hasentry(reinterpret_cast<t_dictionary*>(lists), csym("whole")));
    restart();
    EXPECT_EQ(list_of("box", "newobj", "odd"), (std::vector<std::string>{"new", "kept"}));
}

TEST_F(CollectionsInProgram, ObjectBoxesRecordTheirClassOnlyWithTextAndTheirTextWhenConfirmed)
{
    t_dictionary* d = dictionary_fromjson(R"({"patcher": {"fileversion": 1, "rect": [0, 0, 400, 300], "boxes": [
      {"box": {"id": "obj-1", "kivclass": "newobj", "text": "", "patching_rect": [20, 20, 60, 22]}},
      {"box": {"id": "obj-2", "kivclass": "newobj", "text": "+ 1", "patching_rect": [20, 60, 60, 22]}}],
      "lines": []}})");
    ASSERT_NE(d, nullptr);
    auto* p = static_cast<t_jpatcher*>(jpatcher_load_fromdictionary("recorded.kivpat", 0, d, 0, nullptr));
    // The loaded patcher does not depend on the dictionary, which stays the caller's to free.
    object_free(d);
    ASSERT_NE(p, nullptr);
    object* empty = nullptr;
    object* full = nullptr;
    // Whatever is not obj-1 is taken as the full box, which works because the patcher has exactly
    // two boxes.
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); b; b = jbox_get_nextobject(b))
        (jbox_get_id(b) == csym("obj-1") ? empty : full) = b;
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(full, nullptr);
    ASSERT_STREQ(textfield_getptr(jbox_get_textfield(empty)), "");
    // Passing a box records its class name, not its text: the box with "+ 1" gives "newobj", while
    // the box without text gives nothing.
    objectcollection_addobject(csym("box"), csym("recent"), empty);
    EXPECT_TRUE(list_of("box", "newobj", "recent").empty());
    objectcollection_addobject(csym("box"), csym("recent"), full);
    EXPECT_EQ(list_of("box", "newobj", "recent"), (std::vector<std::string>{"newobj"}));
    // Confirming a typed text records it in the patcher's namespace.
    textfield_settext(jbox_get_textfield(empty), "print typed");
    object_method(empty, csym("enter"));
    EXPECT_EQ(list_of("box", "newobj", "recent"), (std::vector<std::string>{"print typed", "newobj"}));
    object_free(p);
}

// ---- file collections ----

TEST_F(CollectionsInProgram, CollectionFilesHoldNameTypeAndContentsAndContainersAreNeverWritten)
{
    // Attached before the update so that both writes are heard. The container makes no
    // notification, as the list checked below shows.
    listen();
    t_dictionary* d = dictionary_fromjson(("{\"collections\": [" + coll_json("Beats", "filelist", R"(["a.wav", "b.wav"])") +
                                           "," + coll_json("Find", "query", R"(["kind:audio", "loud"])") + "," +
                                           coll_json("Box", "container", "[" + coll_json("Inner", "filelist", R"(["x"])") + "]") +
                                           "]}")
                                              .c_str());
    ASSERT_NE(d, nullptr);
    // The user's collections folder is made when missing.
    ASSERT_FALSE(fs::exists(user_));
    EXPECT_EQ(collection_updatefromdictionary(d), 0);
    object_free(d);
    EXPECT_EQ(collection_updatefromdictionary(nullptr), -1);
    for (const char* name : {"Beats", "Find"}) {
        const std::string text = colltest_read_text(user_ / (std::string(name) + ".kivcoll"));
        SCOPED_TRACE(text);
        // A missing key gives npos, the largest value, so the order checks also catch an absent
        // name or type: npos cannot be less than the position that follows.
        const size_t n = text.find("\"name\""), t = text.find("\"type\""), c = text.find("\"contents\"");
        ASSERT_NE(c, std::string::npos);
        EXPECT_LT(n, t);
        EXPECT_LT(t, c);
    }
    EXPECT_FALSE(fs::exists(user_ / "Box.kivcoll"));
    EXPECT_FALSE(fs::exists(user_ / "Inner.kivcoll"));
    EXPECT_EQ(coll_notes(), (std::vector<std::string>{"modified Beats", "modified Find"}));
    // A container file is read, and writing it back writes nothing.
    write_file(user_ / "Held.kivcoll", coll_json("Held", "container", "[" + coll_json("In", "query", R"(["q"])") + "]"));
    t_collection* held = collection_getnamedinvol(nullptr, 0, csym("Held"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->type, COLLECTION_TYPE_CONTAINER);
    // The file is deleted first, so that its reappearance would show a write. The call still
    // returns 0, which means that success alone does not prove a file was written.
    fs::remove(user_ / "Held.kivcoll");
    EXPECT_EQ(collection_write(held, collection_userfolder()), 0);
    EXPECT_FALSE(fs::exists(user_ / "Held.kivcoll"));
    object_free(held);
    // Read back: the contents as written.
    t_collection* beats = collection_findnamed(csym("Beats"), COLLECTION_SOURCE_USER);
    ASSERT_NE(beats, nullptr);
    // The returned array is separate from the collection and is freed on its own.
    auto* contents = static_cast<t_atomarray*>(object_method(beats, csym("getcontents")));
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(contents, &ac, &av);
    EXPECT_EQ(colltest_symbols_of(ac, av), (std::vector<std::string>{"a.wav", "b.wav"}));
    object_free(contents);
    object_free(beats);
}

TEST_F(CollectionsInProgram, TypesComeFromTheirNamesAndOnlyListsAndQueriesClone)
{
    struct Case {
        const char* dictionary;
        const char* type;
        bool clones;
    } cases[] = {
        {R"({"name": "F", "type": "filelist", "contents": ["f"]})", "filelist", true},
        {R"({"name": "Q", "type": "query", "contents": ["q"]})", "query", true},
        {R"({"name": "C", "type": "container", "contents": []})", "container", false},
        {R"({"name": "M", "contents": ["m"]})", "unknown", false},
        {R"({"name": "W", "type": "weird", "contents": ["w"]})", "unknown", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dictionary);
        t_dictionary* d = dictionary_fromjson(c.dictionary);
        t_collection* x = collection_fromdictionary(d);
        // Freed before the collection is used, so the collection must not keep pointers into the
        // dictionary.
        object_free(d);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(static_cast<symbol*>(object_method(x, csym("gettype"))), csym(c.type));
        void* copy = object_clone(x);
        EXPECT_EQ(copy != nullptr, c.clones);
        if (copy) {
            EXPECT_EQ(static_cast<t_collection*>(copy)->name, x->name);
            object_free(copy);
        }
        object_free(x);
    }
    // A missing name, an empty name and missing contents each make no collection. Contents that
    // are present but empty are accepted, as the container case above shows.
    for (const char* bad : {R"({"type": "query", "contents": ["q"]})", R"({"name": "N", "type": "query"})",
                            R"({"name": "", "contents": ["e"]})"}) {
        t_dictionary* d = dictionary_fromjson(bad);
        EXPECT_EQ(collection_fromdictionary(d), nullptr) << bad;
        object_free(d);
    }
}

TEST_F(CollectionsInProgram, FactoryCollectionsAreNamedAndFoundByTheirPathNames)
{
    // Containers are not listed themselves; they only supply the path in front of the lists and
    // queries they hold.
    EXPECT_EQ(all_names(COLLECTION_SOURCE_FACTORY), (std::vector<std::string>{"Drums/Kicks", "Drums/Deeper/Toms", "Loose"}));
    struct Case {
        const char* name;
        const char* found;  // null: none
    } cases[] = {{"Drums/Kicks", "Kicks"}, {"Drums/Deeper/Toms", "Toms"}, {"Loose", "Loose"},
                 {"Kicks", nullptr},       {"Drums", nullptr},            {"Toms", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t_collection* x = collection_findnamed(csym(c.name), COLLECTION_SOURCE_FACTORY);
        // Compares character pointers, not texts. This holds because both come from interned
        // symbols. The collection found carries only its own name, "Toms", not the path it was
        // asked for by.
        EXPECT_EQ(x ? x->name->name : nullptr, c.found ? csym(c.found)->name : nullptr);
        object_free(x);
    }
    // Counts only the top level, "Drums" and "Loose", while the names above reach into the
    // containers and come to three.
    t_atomarray* all = nullptr;
    ASSERT_EQ(collection_getall(&all, COLLECTION_SOURCE_FACTORY), 0);
    EXPECT_EQ(atomarray_getsize(all), 2);  // "no contents" makes no collection
    object_free(all);
}

TEST_F(CollectionsInProgram, NamesListTheSourcesInOrderWithDuplicates)
{
    write_file(user_ / "Dup.kivcoll", coll_json("Dup", "filelist", R"(["u"])"));
    write_file(user_ / "Mine.kivcoll", coll_json("Mine", "query", R"(["m"])"));
    write_file(package_ / "Dup.kivcoll", coll_json("Dup", "filelist", R"(["p"])"));
    EXPECT_EQ(all_names(COLLECTION_SOURCE_USER | COLLECTION_SOURCE_PACKAGES),
              (std::vector<std::string>{"Dup", "Mine", "Dup"}));
    EXPECT_EQ(all_names(COLLECTION_SOURCE_PACKAGES), (std::vector<std::string>{"Dup"}));
    // The user's copy comes first.
    t_collection* dup = collection_findnamed(csym("Dup"), COLLECTION_SOURCE_USER | COLLECTION_SOURCE_PACKAGES);
    ASSERT_NE(dup, nullptr);
    // The list holds pointers to atoms and keeps them; the item is valid only until the collection
    // is freed.
    auto* item = static_cast<atom*>(linklist_getindex(dup->contents, 0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(atom_getsym(item), csym("u"));
    object_free(dup);
    t_atomarray* all = nullptr;
    // All sources together: two collections of the user, one of the package and two top-level ones
    // of the factory list make 5.
    ASSERT_EQ(collection_getall(&all, 7), 0);
    EXPECT_EQ(atomarray_getsize(all), 5);
    object_free(all);
    fs::remove_all(user_);
    fs::remove_all(package_);
    // Starts as a non-null junk pointer, so the null check shows that a failing call clears the
    // result and does not merely leave it alone.
    t_atomarray* none = reinterpret_cast<t_atomarray*>(1);
    EXPECT_EQ(collection_getallnames(&none, COLLECTION_SOURCE_USER | COLLECTION_SOURCE_PACKAGES), -1);
    EXPECT_EQ(none, nullptr);
}

TEST_F(CollectionsInProgram, TheChoosersCollectionMenuListsUserAndPackageNames)
{
    write_file(user_ / "Mine.kivcoll", coll_json("Mine", "query", R"(["m"])"));
    write_file(package_ / "Theirs.kivcoll", coll_json("Theirs", "filelist", R"(["t"])"));
    t_dictionary* d = dictionary_fromjson(R"({"patcher": {"fileversion": 1, "rect": [0, 0, 400, 300], "boxes": [
      {"box": {"id": "obj-1", "kivclass": "chooser", "patching_rect": [20, 20, 120, 100]}}], "lines": []}})");
    auto* p = static_cast<t_jpatcher*>(jpatcher_load_fromdictionary("chooser.kivpat", 0, d, 0, nullptr));
    object_free(d);
    ASSERT_NE(p, nullptr);
    object* chooser = jbox_get_object(jpatcher_get_firstobject(reinterpret_cast<object*>(p)));
    ASSERT_NE(chooser, nullptr);
    long ac = 0;
    atom* av = nullptr;
    // Reading the attribute refreshes its menu.
    object_attr_getvalueof(chooser, csym("collection"), &ac, &av);
    sysmem_freeptr(av);
    // The pointer was just freed, so it is cleared before it is passed to the next getter.
    ac = 0;
    av = nullptr;
    // The menu is read from the class's attribute, not from the box. It opens with an empty entry
    // and has none of the factory names.
    class_attr_attr_getvalueof(object_class(chooser), csym("collection"), csym("enumvals"), &ac, &av);
    EXPECT_EQ(colltest_symbols_of(ac, av), (std::vector<std::string>{"", "Mine", "Theirs"}));
    sysmem_freeptr(av);
    object_free(p);
}

TEST_F(CollectionsInProgram, FolderNamesComeFromCollectionFilesUpToTheirSuffix)
{
    // Another suffix of the collection file type.
    fileformat_add(csym(".bak"), csym("mQur"), 0, csym(""), csym("collection"));
    write_file(user_ / "Notes.kivcoll.bak", coll_json("Notes", "filelist", R"(["n"])"));
    write_file(user_ / "Other.bak", coll_json("Other", "filelist", R"(["o"])"));
    write_file(user_ / "Plain.kivcoll.txt", coll_json("Plain", "filelist", R"(["p"])"));
    write_file(user_ / "Real.kivcoll", coll_json("Real", "filelist", R"(["r"])"));
    // Both conditions must hold: the file has the collection type and its name contains
    // ".kivcoll". "Other.bak" lacks the second and "Plain.kivcoll.txt" the first, while
    // "Notes.kivcoll.bak" is cut to "Notes".
    EXPECT_EQ(all_names(COLLECTION_SOURCE_USER), (std::vector<std::string>{"Notes", "Real"}));
}

TEST_F(CollectionsInProgram, RenamingWritesTheNewNameThenDeletesTheOld)
{
    write_file(user_ / "A.kivcoll", coll_json("A", "filelist", R"(["one.wav", "two.wav"])"));
    listen();
    EXPECT_EQ(collection_renamenamed("A", "B"), 0);
    EXPECT_FALSE(fs::exists(user_ / "A.kivcoll"));
    t_collection* b = collection_getnamedinvol(nullptr, 0, csym("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, csym("B"));
    EXPECT_EQ(linklist_getsize(b->contents), 2);
    object_free(b);
    // The write is announced before the deletion, so at no point is the collection without a file.
    EXPECT_EQ(coll_notes(), (std::vector<std::string>{"modified B", "delete A"}));
    coll_notes().clear();
    // Renaming to the same name writes the file again but must skip the deletion, which would
    // remove the file just written.
    EXPECT_EQ(collection_renamenamed("B", "B"), 0);
    EXPECT_TRUE(fs::exists(user_ / "B.kivcoll"));
    EXPECT_EQ(coll_notes(), (std::vector<std::string>{"modified B"}));
    EXPECT_EQ(collection_renamenamed("Missing", "C"), -1);
    EXPECT_EQ(collection_deletenamed("B"), 0);
    EXPECT_EQ(collection_deletenamed("B"), -1);
    EXPECT_FALSE(fs::exists(user_ / "B.kivcoll"));
}

TEST_F(CollectionsInProgram, ARenameWhoseWriteFailsKeepsTheOldCollection)
{
    struct Case {
        const char* why;
        std::string file;
        bool blocked;  // a folder where the new file would go
    } cases[] = {
        {"the new file cannot be written", coll_json("A", "filelist", R"(["kept.wav"])"), true},
        // Only lists and queries are written to their own file.
        {"a container is never written", coll_json("A", "container", "[" + coll_json("In", "query", R"(["q"])") + "]"), false},
        {"an untyped collection is never written", R"({"name": "A", "contents": ["kept.wav"]})", false},
    };
    listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        coll_notes().clear();
        // Each case starts with an empty folder; this also clears the blocking folder "B.kivcoll"
        // left by the first case.
        fs::remove_all(user_);
        write_file(user_ / "A.kivcoll", c.file);
        if (c.blocked)
            fs::create_directories(user_ / "B.kivcoll");
        EXPECT_EQ(collection_renamenamed("A", "B"), -1);
        EXPECT_EQ(colltest_read_text(user_ / "A.kivcoll"), c.file);
        // Asks for a regular file and not for mere existence, because in the blocked case a folder
        // of that name is there.
        EXPECT_EQ(fs::is_regular_file(user_ / "B.kivcoll"), false);
        EXPECT_TRUE(coll_notes().empty());
    }
}

TEST_F(CollectionsInProgram, NamesThatWouldLeaveTheCollectionsFolderAreRefused)
{
    write_file(user_ / "Safe.kivcoll", coll_json("Safe", "filelist", R"(["s"])"));
    // What a name leading out of the folder would reach.
    write_file(kivfolder_ / "evil.kivcoll", coll_json("evil", "filelist", R"(["e"])"));
    // Covers separators of both kinds, parent references, a doubled and a leading dot, a control
    // character and the empty name.
    const char* bad[] = {"../evil", "sub/evil", "sub\\evil", "..", "a..b", ".hidden", "tab\tname", ""};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        EXPECT_EQ(collection_nameisvalid(name), 0);
        EXPECT_EQ(collection_deletenamed(name), -1);
        EXPECT_EQ(collection_renamenamed("Safe", name), -1);
        EXPECT_EQ(collection_renamenamed(name, "Fresh"), -1);
        // Built entry by entry and not from JSON text, so the backslash and the tab reach the
        // program as they are, without escaping.
        t_dictionary* d = dictionary_new();
        t_dictionary* one = dictionary_new();
        dictionary_appendsym(one, csym("name"), csym(name));
        dictionary_appendsym(one, csym("type"), csym("filelist"));
        atom item;
        atom_setsym(&item, csym("planted"));
        dictionary_appendatoms(one, csym("contents"), 1, &item);
        atom a;
        // The outer dictionary takes over the inner one, so freeing d releases both.
        atom_setobj(&a, one);
        dictionary_appendatoms(d, csym("collections"), 1, &a);
        EXPECT_NE(collection_updatefromdictionary(d), 0);
        object_free(d);
    }
    EXPECT_TRUE(fs::exists(kivfolder_ / "evil.kivcoll"));
    EXPECT_TRUE(fs::exists(user_ / "Safe.kivcoll"));
    EXPECT_FALSE(fs::exists(user_ / "Fresh.kivcoll"));
    // The file outside the folder must keep its content too: a write through "../evil" would leave
    // it in place but put "planted" into it.
    EXPECT_EQ(colltest_read_text(kivfolder_ / "evil.kivcoll").find("planted"), std::string::npos);
    // Single dots inside a name, spaces and letters beyond ASCII are allowed, so the check must
    // not be tightened to plain letters.
    for (const char* good : {"Safe", "with space", "dots.in.name", "ümlaut"})
        EXPECT_EQ(collection_nameisvalid(good), 1) << good;
}

}  // namespace
