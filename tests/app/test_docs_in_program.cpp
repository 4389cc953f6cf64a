// The documentation services through the program's own start-up: the clue table and window, the
// object categories with a package's file, reference-page names, the class-information provider
// and the help entry points. The interfaces folder and a package are the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/console_rows_support.h"
#include "app/own_program_folder.h"
#include "app/program_support.h"
#include "app/unibrowser_stub.h"
#include "appobject/app_object.h"
#include "appobject/app_object_record.h"
#include "docs/clue.h"
#include "docs/objdata.h"
#include "docs/refpage.h"
#include "files/path_roots.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jdocs.h"
#include "kiv/jnewobject.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "menus/jmenu.h"
#include "objects/app_interfaces.h"
#include "menus/jmenubar.h"
#include "shell/startup.h"
#include "support/eventually.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::TempFolder;

// The application's object list, with one row for each rule under test: "a" has an unlisted
// category between two listed ones, "b" to "e" try the words that set flags, "p" keeps its
// categories inside a palette, and "gaps" has an empty string and a number before a usable name.
constexpr const char* kObjects = R"({
  "a": {"category": ["Alpha", "Unlisted", "Beta"], "digest": "first"},
  "b": {"category": ["Audio Tools"]},
  "c": {"category": ["Vexlin Things"]},
  "d": {"category": ["audio and vexlin in lower case"]},
  "e": {"category": ["Zuk"]},
  "p": {"palette": {"category": ["Basic"], "action": "p_act"}},
  "shared": {"category": ["Alpha"], "digest": "the application's"},
  "trigger": {"category": ["Basic"], "digest": "Send input to many places"},
  "gaps": {"category": ["", 4, "Alpha"]}
})";

// "shared" clashes with the application's row of the same name, while "frompackage" and its
// category Gamma come from the package alone.
constexpr const char* kPackageObjects = R"({
  "shared": {"category": ["Beta"], "digest": "the package's"},
  "frompackage": {"category": ["Gamma"]}
})";

// The repeated id "twice" and the repeated class "old" test which entry wins. The element without
// an id, the number 5 and the string in place of a class are malformed and must not stop the
// entries around them from loading.
constexpr const char* kClues = R"({"clues": [
  {"class": "jpatcher", "elements": [
    {"id": "growbox", "head": "Resize", "text": "Drag to resize"},
    {"id": "twice", "head": "First", "text": "first"},
    {"id": "twice", "head": "Second", "text": "second"},
    {"id": "nohead", "head": "", "text": "no headline"},
    {"head": "no id"}, 5]},
  {"class": "old", "elements": [{"id": "gone", "head": "h", "text": "t"}]},
  {"class": "old", "elements": [{"id": "kept", "head": "h2", "text": "t2"}]},
  {"class": "commands", "elements": [{"id": "docssave", "head": "", "text": "Saves the patcher"}]},
  "not a class"]})";

// The program's layers over an interfaces folder holding the program's own files with the
// test's object list and clues, and the package "Greeter" whose interfaces add a list.
class DocsInProgram : public ::testing::Test {
protected:
    // The order matters: the program folder is made first, then the lists, clues and package are
    // written into it, and the layers start last because they read those files while starting.
    void SetUp() override
    {
        const fs::path root = folder_.path();
        kiv::app::CommandLine cl;
        cl.edit = true;
        own_ = std::make_unique<kiv::test::OwnProgramFolder>(root, cl);
        const fs::path& interfaces = own_->interfaces();
        std::ofstream(interfaces / "obj-qlookup.json") << kObjects;
        std::ofstream(interfaces / "kivclues.json") << kClues;
        const fs::path package = root / "packages" / "Greeter";
        fs::create_directories(package / "interfaces");
        std::ofstream(package / "package-info.json") << R"({"name": "Greeter"})";
        std::ofstream(package / "interfaces" / "x-obj-qlookup.json") << kPackageObjects;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        // Reached only when the start succeeded, so TearDown does not stop layers that never came
        // up.
        started_ = true;
    }
    void TearDown() override
    {
        // The saved start-up flag would open the clue window in the process's later starts.
        if (started_ && jclue_startupflag())
            object_attr_setchar(kiv::app::app_object(), gensym("cluewindow_startup"), 0);
        if (started_)
            kiv::app::stop_layers();
        // The program folder is given up after the layers have stopped, so it stays in place for
        // as long as they run.
        own_.reset();
    }

    // Re-reads the clue table from the interfaces folder as it now is.
    void reload_clues()
    {
        // The old table is dropped first, so an entry found afterwards can only come from the new
        // read.
        jclue_reset();
        jclue_initclass();
    }

    fs::path interfaces() const { return own_->interfaces(); }

    // Sends the application object a message with two symbol arguments, the shape shared by the
    // category and badge messages.
    static void send(const char* message, const char* first, const char* second)
    {
        atom av[2];
        atom_setsym(av, gensym(first));
        atom_setsym(av + 1, gensym(second));
        object_method_typed(kiv::app::app_object(), gensym(message), 2, av, nullptr);
    }

    // Declared before own_, so it is destroyed after it and the folder on disk outlasts the object
    // set up over it.
    TempFolder folder_;
    std::unique_ptr<kiv::test::OwnProgramFolder> own_;
    bool started_ = false;
};

// ---- clue table ----

TEST_F(DocsInProgram, ClueTableComesFromTheFileLaterEntriesWinAndBadElementsAreSkipped)
{
    // The second "old" class replaces the first as a whole: "gone" is lost although the later
    // class has no element of that id. Inside one class, a later element replaces an earlier one
    // with the same id.
    struct Case {
        const char* cls;
        const char* id;
        const char* head;  // null: no entry
        const char* text;
    } cases[] = {
        {"jpatcher", "growbox", "Resize", "Drag to resize"},
        {"jpatcher", "twice", "Second", "second"},
        {"jpatcher", "nohead", "", "no headline"},
        {"old", "gone", nullptr, nullptr},
        {"old", "kept", "h2", "t2"},
        {"jpatcher", "nosuch", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "/" + c.id);
        // Marker values show whether the lookup wrote to its outputs. A failed lookup must return
        // -1 and leave both pointers as they were.
        char* head = const_cast<char*>("untouched");
        char* text = const_cast<char*>("untouched");
        const t_kiv_err err = jclue_getmessage(c.cls, c.id, &head, &text);
        if (!c.head) {
            EXPECT_EQ(err, -1);
            EXPECT_STREQ(head, "untouched");
            EXPECT_STREQ(text, "untouched");
        } else {
            EXPECT_EQ(err, 0);
            EXPECT_STREQ(head, c.head);
            EXPECT_STREQ(text, c.text);
        }
    }
}

TEST_F(DocsInProgram, MissingClueFileLeavesAnEmptyTableSilently)
{
    fs::remove(interfaces() / "kivclues.json");
    // Counted after SetUp and before the reload, so the comparison at the end sees only what the
    // reload itself reports.
    const int before = kiv::test::console_count("no kivclues.json");
    reload_clues();
    char* head = nullptr;
    char* text = nullptr;
    EXPECT_EQ(jclue_getmessage("jpatcher", "growbox", &head, &text), -1);
    EXPECT_EQ(head, nullptr);
    // Writing a clue that has no entry is not an error; it leaves the current clue with an empty
    // text.
    jclue_writemessage("jpatcher", "growbox");
    const char* last = nullptr;
    jclue_getlast(nullptr, &last, nullptr);
    EXPECT_STREQ(last, "");
    EXPECT_EQ(kiv::test::console_count("no kivclues.json"), before);
}

// ---- clue window ----

TEST_F(DocsInProgram, ClueWrittenBeforeTheFirstShowIsShownAndKeepsItsKind)
{
    // The first argument, 1, marks the text as a user clue. The text is kept without a window, and
    // the window takes it over when jclue_show makes one.
    jclue_writetext(1, "Written early", "before any window");
    EXPECT_EQ(jclue_getinstance(), nullptr);
    jclue_show();
    object* clue = jclue_getinstance();
    ASSERT_NE(clue, nullptr);
    EXPECT_EQ(object_attr_getsym(clue, gensym("headline")), gensym("Written early"));
    EXPECT_EQ(object_attr_getsym(clue, gensym("text")), gensym("before any window"));
    // The attributes are read-only.
    EXPECT_NE(object_attr_setsym(clue, gensym("headline"), gensym("other")), 0);
    EXPECT_EQ(object_attr_getsym(clue, gensym("headline")), gensym("Written early"));
    // Clearing keeps the user kind; a table clue is a system clue.
    jclue_clear();
    // Starts at a value that is neither kind, so a call that failed to fill it in would be
    // noticed.
    long user = -1;
    jclue_getlast(nullptr, nullptr, &user);
    EXPECT_EQ(user, 1);
    EXPECT_EQ(object_attr_getsym(clue, gensym("text")), gensym(""));
    jclue_writemessage("jpatcher", "growbox");
    jclue_getlast(nullptr, nullptr, &user);
    EXPECT_EQ(user, 0);
    EXPECT_EQ(object_attr_getsym(clue, gensym("headline")), gensym("Resize"));
    // The window is a patcher window of its own, not listed among the windows.
    object* view = jpatcher_get_firstview(jclue_getpatcher());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_attr_getlong(view, gensym("listwindow")), 0);
    EXPECT_EQ(object_attr_getobj(view, gensym("owner")), clue);
}

TEST_F(DocsInProgram, ClueWindowRectanglePreferenceKeepsAMinimumSize)
{
    object* app = kiv::app::app_object();
    jclue_initclass();
    atom in[4];
    // Sends the rectangle 10 10 20 20. The first two values come back unchanged, while the last
    // two are raised from 20 to the minimum of 50.
    for (int i = 0; i < 4; ++i)
        atom_setfloat(in + i, i < 2 ? 10 : 20);
    ASSERT_EQ(object_attr_setvalueof(app, gensym("cluewindow_rect"), 4, in), 0);
    // With a zero count and a null pointer going in, the getter supplies the memory for the atoms,
    // and the caller frees it below.
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(app, gensym("cluewindow_rect"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(std::vector<double>({atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)}),
              std::vector<double>({10, 10, 50, 50}));
    sysmem_freeptr(av);
}

TEST_F(DocsInProgram, HidingTheClueWindowClearsTheStartupFlagUnlessQuitting)
{
    // The cast gives access to the quitting field, which the test sets directly instead of really
    // quitting.
    auto* app = reinterpret_cast<kiv::app::t_kiv*>(kiv::app::app_object());
    jclue_show();
    ASSERT_EQ(jclue_startupflag(), 1);
    // Each poll also runs the queue, because the view becomes visible through deferred work that
    // would not run by itself here.
    ASSERT_TRUE(kiv::test::eventually([] {
        sched_dequeue();
        object* p = jclue_getpatcher();
        object* v = p ? jpatcher_get_firstview(p) : nullptr;
        // The clue listens to its view once the deferred attach ran.
        return v && object_attr_getlong(v, gensym("visible"));
    }));
    // Visibility alone does not prove that the clue is already listening to its view. A few more
    // passes let the deferred attach finish; without it the hide below would go unnoticed and the
    // flag would stay 1.
    for (int pass = 0; pass < 5; ++pass)
        sched_dequeue();
    object* view = jpatcher_get_firstview(jclue_getpatcher());
    // Hiding the view while the program is not quitting counts as the user's choice, so the window
    // should not open at the next start.
    object_attr_setlong(view, gensym("visible"), 0);
    EXPECT_EQ(jclue_startupflag(), 0) << "hidden by the user";

    jclue_show();
    EXPECT_EQ(jclue_startupflag(), 1);
    // The field is raised only around the hide. The same action that cleared the flag before must
    // now leave it at 1, so that a window open at quit comes back.
    app->quitting = 1;
    object_attr_setlong(view, gensym("visible"), 0);
    app->quitting = 0;
    EXPECT_EQ(jclue_startupflag(), 1) << "hidden by quitting";
}

// The window goes at quit or with its patcher; its view, whose owner it is, must not ask it after.
TEST_F(DocsInProgram, ClueWindowFreedAtQuitOrWithItsPatcherLeavesNoStalePointer)
{
    jclue_show();
    ASSERT_NE(jclue_getinstance(), nullptr);
    jclue_shutdown(nullptr);
    EXPECT_EQ(jclue_getinstance(), nullptr);
    // Work queued while the window was alive runs now, after it was freed. A pointer kept by the
    // view or by a queue entry would be used here.
    for (int pass = 0; pass < 5; ++pass)
        sched_dequeue();
    // Showing again after a shutdown must make a new window, which is then freed by the other
    // route, through its patcher.
    jclue_show();
    ASSERT_NE(jclue_getinstance(), nullptr);
    object_free(jclue_getpatcher());  // the patcher's "free" takes the clue with it
    EXPECT_EQ(jclue_getinstance(), nullptr);
    for (int pass = 0; pass < 5; ++pass)
        sched_dequeue();
}

// A highlighted menu command shows its clue, its label standing in for an empty headline.
TEST_F(DocsInProgram, MenuCommandClueUsesTheCommandsClues)
{
    // Makes a command with a name, a label and the target "kiv", then gives it a fresh id. The id
    // is set through the message name, and the lookup below confirms that it leads back to the
    // same command.
    auto make = [](const char* message, const char* label) {
        t_jcommand* c = jcommand_new(gensym(message), gensym(label), gensym("kiv"), nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        jmenu_command_setid(gensym(message), jmenu_newid());
        return c;
    };
    t_jcommand* save = make("docssave", "Save");
    t_jcommand* plain = make("docsplain", "Plain");
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(jcommand_fromid(save->id), save);
    // The clue is found under the class "commands" by the command's name. The entry for "docssave"
    // has a text but an empty headline, so the label "Save" takes its place.
    jmenu_showcmdclue(save->id);
    const char* head = nullptr;
    const char* text = nullptr;
    jclue_getlast(&head, &text, nullptr);
    EXPECT_STREQ(text, "Saves the patcher");
    EXPECT_STREQ(head, "Save");
    ASSERT_NE(plain, nullptr);
    jmenu_showcmdclue(plain->id);  // no clue: cleared
    jclue_getlast(&head, &text, nullptr);
    EXPECT_STREQ(text, "");
}

// ---- object categories ----

TEST_F(DocsInProgram, ObjectCategoriesFromTheApplicationsAndThePackagesFiles)
{
    // In "a" the walk takes Alpha, meets Unlisted and stops, so Beta is never reached. In "gaps"
    // the two unusable items are passed over and Alpha still counts.
    struct Member {
        const char* object;
        const char* category;
        t_atom_long member;
    } members[] = {
        {"a", "Alpha", 1}, {"a", "Beta", 0},          // "Unlisted" ends the walk
        {"shared", "Alpha", 1}, {"shared", "Beta", 0},  // the application's entry wins
        {"frompackage", "Gamma", 1}, {"gaps", "Alpha", 1}, {"a", "Nowhere", 0},
    };
    for (const Member& m : members)
        EXPECT_EQ(objdata_ismemberofcategory(gensym(m.object), gensym(m.category)), m.member)
            << m.object << " in " << m.category;
    // One report for each unusable item of "gaps", the empty string and the number 4. The exact
    // count also shows that the list is not reported on twice.
    EXPECT_EQ(kiv::test::console_count("gaps has an empty category"), 2);

    // "Audio Tools" and "Zuk" give the audio flag and "Vexlin Things" the video flag. The
    // lower-case row gives none, so the match depends on case. "p" is flagged for having a
    // palette.
    struct Flags {
        const char* object;
        t_atom_long flags;
    } flags[] = {{"a", 0}, {"b", OBJDATA_AUDIO}, {"c", OBJDATA_VIDEO}, {"d", 0}, {"e", OBJDATA_AUDIO},
                 {"p", OBJDATA_PALETTE}};
    for (const Flags& f : flags) {
        t_dictionary* entry = objdata_getentry(gensym(f.object));
        ASSERT_NE(entry, nullptr) << f.object;
        // Starts at -1 so that an entry without a "flags" value cannot pass for one whose flags
        // are 0.
        t_atom_long got = -1;
        dictionary_getlong(entry, gensym("flags"), &got);
        EXPECT_EQ(got, f.flags) << f.object;
    }
    symbol* caption = nullptr;
    dictionary_getsym(objdata_getentry(gensym("p")), gensym("palette_caption"), &caption);
    EXPECT_EQ(caption, gensym("p")) << "no caption: the object's name";
    symbol* digest = nullptr;
    dictionary_getsym(objdata_getentry(gensym("shared")), gensym("digest"), &digest);
    EXPECT_EQ(digest, gensym("the application's"));
}

TEST_F(DocsInProgram, FiltersPlaceEntriesInEveryListedCategoryAndAnEmptyFilterGivesAnEmptyTable)
{
    // A callback that answers 1 keeps every entry. The result is a table from category name to a
    // list of entry dictionaries, which the caller must release with objdata_freefilterresult.
    t_hashtab* all = objdata_performfilter([](void*, symbol*, symbol*, t_atom_long, symbol*) -> t_atom_long { return 1; },
                                           nullptr, 0, 0, nullptr);
    ASSERT_NE(all, nullptr);
    // "a" must be in both lists here, although the membership question answers 0 for Beta: the
    // filter goes on past the unlisted category, the membership walk does not.
    for (const char* category : {"Alpha", "Beta"}) {
        void* list = nullptr;
        ASSERT_EQ(hashtab_lookup(all, gensym(category), &list), 0) << category;
        bool found = false;
        for (t_atom_long i = 0; i < linklist_getsize(static_cast<t_linklist*>(list)); ++i) {
            symbol* name = nullptr;
            dictionary_getsym(static_cast<t_dictionary*>(linklist_getindex(static_cast<t_linklist*>(list), i)),
                              gensym("name"), &name);
            found |= name == gensym("a");
        }
        EXPECT_TRUE(found) << category;
    }
    void* unlisted = nullptr;
    // A lookup that does not return 0 means the key is absent, so an unlisted category gets no
    // list of its own.
    EXPECT_NE(hashtab_lookup(all, gensym("Unlisted"), &unlisted), 0);
    t_linklist* order = objdata_categorynames(all);
    ASSERT_GT(linklist_getsize(order), 0);
    // Basic leads the order even though Alpha would come before it alphabetically.
    EXPECT_EQ(linklist_getindex(order, 0), gensym("Basic"));
    linklist_chuck(order);
    objdata_freefilterresult(all);

    // Rejecting every entry still gives a real table with no keys, which has to be released like
    // any other. A null result is kept for the case where no object list was loaded.
    t_hashtab* none = objdata_performfilter([](void*, symbol*, symbol*, t_atom_long, symbol*) -> t_atom_long { return 0; },
                                            nullptr, 0, 0, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(hashtab_getsize(none), 0);
    objdata_freefilterresult(none);
}

TEST_F(DocsInProgram, MembershipsAndBadgesThroughTheApplicationObjectAndTheBindingSlots)
{
    using member_fn = t_atom_long (*)(symbol*, symbol*);
    using badge_fn = symbol* (*)(symbol*);
    // The symbol's binding slot holds a plain function address. The cast must match the function's
    // real signature, as the compiler cannot check it.
    auto member = reinterpret_cast<member_fn>(gensym("objdata_ismemberofcategory")->binding);
    auto badge = reinterpret_cast<badge_fn>(gensym("objdata_getcategorybadge")->binding);
    ASSERT_NE(member, nullptr);
    ASSERT_NE(badge, nullptr);

    // Made Up is not a known category, so the message changes nothing and the membership stays 0.
    send("addobjecttocategory", "b", "Made Up");
    EXPECT_EQ(member(gensym("b"), gensym("Made Up")), 0) << "no category is made";
    send("addobjecttocategory", "p", "Alpha");
    EXPECT_EQ(member(gensym("p"), gensym("Alpha")), 1);
    // The categories of "p" are stored in its palette dictionary and not in the entry itself. The
    // added Alpha must join Basic there, which makes two.
    object* palette = nullptr;
    dictionary_getdictionary(objdata_getentry(gensym("p")), gensym("palette"), &palette);
    object* categories = nullptr;
    dictionary_getatomarray(reinterpret_cast<t_dictionary*>(palette), gensym("category"), &categories);
    EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray*>(categories)), 2);

    // A category without a badge answers null. Setting a badge a second time replaces the first.
    EXPECT_EQ(badge(gensym("Alpha")), nullptr);
    send("setbadgeforcategory", "Alpha", "new");
    send("setbadgeforcategory", "Alpha", "newer");
    EXPECT_EQ(badge(gensym("Alpha")), gensym("newer"));
}

TEST_F(DocsInProgram, MissingObjectListIsReportedAndFiltersAnswerNone)
{
    // The loaded table has to go first; the file is then removed so that the new init finds
    // nothing to read.
    objdata_shutdown();
    fs::remove(interfaces() / "obj-qlookup.json");
    EXPECT_EQ(objdata_init(), -1);
    EXPECT_EQ(kiv::test::console_count("no obj-qlookup.json in your interfaces folder"), 1);
    // The callback would accept everything, so the null answer comes from the missing list and not
    // from the filter. Callers have to check for null before using the result as a table.
    EXPECT_EQ(objdata_performfilter([](void*, symbol*, symbol*, t_atom_long, symbol*) -> t_atom_long { return 1; },
                                    nullptr, 0, 0, nullptr),
              nullptr);
    EXPECT_EQ(objdata_ismemberofcategory(gensym("a"), gensym("Alpha")), 0);
}

// The record of a row copies its name into a buffer of the size given, cut to fit.
TEST_F(DocsInProgram, ObjectInfoRecordNamesItsObjectWithinTheCallersBuffer)
{
    // Made directly and not from a row of the list, so the test can put in a name longer than its
    // buffer.
    auto* info = static_cast<t_objectinfo*>(object_new(gensym("nobox"), gensym("obc_objectinfo")));
    ASSERT_NE(info, nullptr);
    info->name = gensym("a-long-object-name");
    symbol* name = nullptr;
    object_method(info, gensym("getmsgname"), &name);
    EXPECT_EQ(name, info->name);
    // Eight bytes hold seven characters and the terminator, so the name is cut to "a-long-".
    // Filling the buffer with 'x' first makes a missing terminator show up in the comparison.
    char small[8];
    std::memset(small, 'x', sizeof small);
    object_getrefpagefilename(&info->ob, small, sizeof small);
    EXPECT_STREQ(small, "a-long-");
    EXPECT_EQ(object_attr_getsym(info, gensym("dragrole")), gensym("object"));
    object_free(info);
}

// ---- reference-page names ----

TEST_F(DocsInProgram, ReferencePageNamesFollowTheNameTable)
{
    object* app = kiv::app::app_object();
    // Adds one row to the name table through the "objectfile" message: the object, its file, its
    // help name and an empty fourth symbol.
    auto objectfile = [app](const char* object, const char* file, const char* help) {
        atom av[4];
        atom_setsym(av, gensym(object));
        atom_setsym(av + 1, gensym(file));
        atom_setsym(av + 2, gensym(help));
        atom_setsym(av + 3, gensym(""));
        object_method_typed(app, gensym("objectfile"), 4, av, nullptr);
    };
    // The help name here differs from the object's name, yet the page expected below is the
    // object's own name, unlike "plainname", whose help name is used.
    objectfile("zyt.qt.movie", "zyt.qt.movie", "moviehelp");
    // "mc.foo~" shares its help name with the wrapper: the help name with the prefix.
    objectfile("mc.foo~", "mc.foo~", "foohelp");
    // The row the other "mc." names are compared with. "mc.foo~" has the same help name and
    // becomes "mc." plus "foohelp"; "mc.bar~" has a different one and keeps its own name.
    // "mcs.baz~" simply takes its help name.
    objectfile("mc.wrapper~", "mc.wrapper~", "foohelp");
    objectfile("mc.bar~", "mc.bar~", "barhelp");
    objectfile("mcs.baz~", "mcs.baz~", "bazhelp");
    objectfile("plainname", "plainname", "plainhelp");
    const struct {
        const char* name;
        const char* page;
    } cases[] = {
        {"jpatcher", "patcher"},      {"zyt.qt.movie", "zyt.qt.movie"}, {"mc.foo~", "mc.foohelp"},
        {"mc.bar~", "mc.bar~"},       {"mcs.baz~", "bazhelp"},          {"plainname", "plainhelp"},
        {"unknown", "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(object_refpage_objname2objname(c.name)->name, c.page) << c.name;
}

TEST_F(DocsInProgram, WuskNamesAndUndocumentedMethods)
{
    // The prefix "wusk_" counts when the name space is null or "wusk", and the rest of the name is
    // handed back. In the name space "box" the same name is refused and the output stays null.
    const struct {
        const char* name_space;  // null: none
        const char* name;
        long answer;
        const char* stripped;
    } wusk[] = {{"box", "wusk_x", 0, nullptr}, {nullptr, "wusk_x", 1, "x"}, {"wusk", "wusk_y", 1, "y"},
                {nullptr, "box", 0, nullptr}};
    for (const auto& w : wusk) {
        symbol* out = nullptr;
        EXPECT_EQ(object_classname_iswusk(w.name_space ? gensym(w.name_space) : nullptr, gensym(w.name), &out), w.answer)
            << w.name;
        EXPECT_EQ(out, w.stripped ? gensym(w.stripped) : nullptr) << w.name;
    }

    // Flag 0x400 lets a "snapshot" method through and 0x200 an "mcwrappermethod" one. Having both,
    // 0x600, does not help a method marked "undocumented", and "obsolete" is hidden with no flags
    // given.
    const struct {
        const char* attr;  // null: none
        long flags;
        long undocumented;
    } methods[] = {{nullptr, 0, 0},           {"snapshot", 0, 1},       {"snapshot", 0x400, 0},
                   {"mcwrappermethod", 0, 1}, {"mcwrappermethod", 0x200, 0}, {"undocumented", 0x600, 1},
                   {"obsolete", 0, 1}};
    for (const auto& m : methods) {
        // A new method object for each row keeps the attribute of one case from affecting the
        // next.
        method_object* mo = method_object_new(nullptr, "probe", 0);
        ASSERT_NE(mo, nullptr);
        if (m.attr) {
            atom one;
            atom_setlong(&one, 1);
            ASSERT_EQ(object_addattr_atoms(mo, gensym(m.attr), gensym("long"), 0, 1, &one), 0);
        }
        EXPECT_EQ(object_refpage_method_is_undocumented(nullptr, mo, m.flags), m.undocumented)
            << (m.attr ? m.attr : "none") << " " << m.flags;
        EXPECT_EQ(object_refpage_method_is_groupreference(nullptr, mo), 0);
        object_free(mo);
    }
}

// ---- the class-information provider ----

TEST_F(DocsInProgram, TheProgramsProviderDescribesItsClasses)
{
    t_dictionary* info = object_refpage_get_class_info_fromclassname(gensym("trigger"));
    ASSERT_NE(info, nullptr);
    // The same pointer comes back, so the dictionary belongs to the cache and callers must not
    // free it.
    EXPECT_EQ(object_refpage_get_class_info_fromclassname(gensym("trigger")), info) << "cached";
    const char* digest = nullptr;
    ASSERT_EQ(dictionary_getstring(info, gensym("digest"), &digest), 0);
    // The digest comes from the "trigger" row of the test's object list, while the methods come
    // from the class itself.
    EXPECT_STREQ(digest, "Send input to many places");
    object* methods = nullptr;
    ASSERT_EQ(dictionary_getdictionary(info, gensym("methods"), &methods), 0);
    EXPECT_TRUE(dictionary_hasentry(reinterpret_cast<t_dictionary*>(methods), gensym("bang")));
    object* attributes = nullptr;
    EXPECT_EQ(dictionary_getdictionary(info, gensym("attributes"), &attributes), 0);
    EXPECT_EQ(object_refpage_get_class_info_fromclassname(gensym("no-such-class")), nullptr);
    // The box's own hover text reads it through the kernel's interface.
    EXPECT_EQ(kivcore_object_refpage_get_class_info_fromclassname(gensym("trigger")), info);

    // After this the earlier pointer must not be used. The addresses are not compared, since a new
    // dictionary could land at the old one; reading the digest again shows that the information
    // was rebuilt.
    object_method(kiv::app::app_object(), gensym("invalidaterefcache"));
    t_dictionary* again = object_refpage_get_class_info_fromclassname(gensym("trigger"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(dictionary_getstring(again, gensym("digest"), &digest), 0);
}

// Serves as both constructor and method body where a class needs function addresses. The test
// makes no object of that class and sends it no message, so the null result is never used.
void* make_nothing()
{
    return nullptr;
}

// The kernel announces every box class as it registers; its information is made only when a
// reader first asks, so it holds what the class holds by then.
TEST_F(DocsInProgram, ClassInformationIsMadeWhenFirstAskedNotWhenAnnounced)
{
    // The counter gives each run of the test a new class name, which matters when tests are
    // repeated in one process.
    static int made = 0;  // box classes outlive a run of the layers
    const std::string name = "docs_late_" + std::to_string(made++);
    kivclass* c = class_new(name.c_str(), reinterpret_cast<method>(&make_nothing), nullptr, sizeof(object), nullptr, 0);
    ASSERT_NE(c, nullptr);
    class_addmethod(c, reinterpret_cast<method>(&make_nothing), "bang", 0);
    ASSERT_EQ(class_register(gensym("box"), c), 0);
    for (int run = 0; run < 20; ++run)
        sched_dequeue();  // the announcements, one queue throttle a run
    // Added after registration and after the announcements were worked off. Information built at
    // either of those moments would have "bang" but not "hello"; finding both proves that it was
    // built by the request below.
    class_addmethod(c, reinterpret_cast<method>(&make_nothing), "hello", 0);
    t_dictionary* info = object_refpage_get_class_info_fromclassname(gensym(name.c_str()));
    ASSERT_NE(info, nullptr);
    object* methods = nullptr;
    ASSERT_EQ(dictionary_getdictionary(info, gensym("methods"), &methods), 0);
    EXPECT_TRUE(dictionary_hasentry(reinterpret_cast<t_dictionary*>(methods), gensym("bang")));
    EXPECT_TRUE(dictionary_hasentry(reinterpret_cast<t_dictionary*>(methods), gensym("hello")));
}

// ---- help entry points ----

// The page each browser window was asked for.
std::vector<std::string> browser_locations()
{
    // Takes the first word of each recorded request. A request without words becomes an empty
    // string, so the size still equals the number of requests.
    std::vector<std::string> out;
    for (const std::vector<std::string>& words : kiv::test::unibrowser_requests())
        out.push_back(words.empty() ? "" : words[0]);
    return out;
}

// A search asks for the browser at "#search/" and the encoded text, the whole text however long.
TEST_F(DocsInProgram, DocumentationSearchAsksForTheBrowserAtTheEncodedText)
{
    // The stub has to be in place before the first query. Clearing its record removes requests
    // left by earlier tests in the same process.
    ASSERT_TRUE(kiv::test::register_unibrowser_stub());
    kiv::test::unibrowser_requests().clear();
    classname_openquery("a b");
    // Each space becomes three characters, so 400 spaces grow to 1200, plus 8 for "#search/". A
    // fixed buffer of a smaller size would cut the text and fail the comparison.
    const std::string long_text(400, ' ');
    classname_openquery(long_text.c_str());
    ASSERT_EQ(browser_locations().size(), 2u);
    EXPECT_EQ(browser_locations()[0], "#search/a%20b");
    std::string encoded;
    for (int i = 0; i < 400; ++i)
        encoded += "%20";
    EXPECT_EQ(browser_locations()[1], "#search/" + encoded);
}

}  // namespace

namespace {

// The kiv program: "showclue" opens the clue window; quitting with it open keeps it for the next
// run, which opens it at start-up and keeps the saved place.
TEST(ClueWindowInProgram, OpenAtQuitOpensAgainAtTheNextStart)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TempFolder folder;
    // The rectangle is sent before "showclue", so the preference is already set when the window
    // opens.
    std::ofstream(folder.path() + "/show.txt", std::ios::binary)
        << "kiv v2;\nkiv cluewindow_rect 10 10 20 20;\nkiv showclue;\n#N vpatcher 10 10 400 400;\n#P pop;\n";
    const kiv::test::ProgramRun first = kiv::test::run_program(folder, "--edit --until-idle show.txt");
    ASSERT_EQ(first.exit_code(), 0) << first.err;
    fs::path prefs;
    // The whole folder is searched, so the test does not depend on where the program puts its
    // preferences.
    for (const auto& e : fs::recursive_directory_iterator(folder.path()))
        if (e.path().filename() == "kivpreferences.kivpref")
            prefs = e.path();
    ASSERT_FALSE(prefs.empty()) << first.out << first.err;
    std::string text = kiv::test::read_all(prefs.string());
    EXPECT_NE(text.find("\"cluewindow_startup\" : 1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"cluewindow_rect\""), std::string::npos) << text;

    // While the window is open the saved place is the window's own, whatever the preference says.
    std::ofstream(folder.path() + "/plain.txt", std::ios::binary)
        << "kiv v2;\nkiv cluewindow_rect 300 300 90 90;\n#N vpatcher 10 10 400 400;\n#P pop;\n";
    // Uses the same folder, so the preferences of the first run carry over. The text sends no
    // "showclue", which leaves the saved flag as the reason for the window to open.
    const kiv::test::ProgramRun second = kiv::test::run_program(folder, "--edit --until-idle plain.txt");
    ASSERT_EQ(second.exit_code(), 0) << second.err;
    text = kiv::test::read_all(prefs.string());
    EXPECT_NE(text.find("\"cluewindow_startup\" : 1"), std::string::npos) << "opened at start, open at quit: " << text;
    // Cuts out the text from the key up to its closing bracket, so that a 300.0 belonging to
    // another preference cannot affect the check.
    const size_t saved = text.find("\"cluewindow_rect\"");
    ASSERT_NE(saved, std::string::npos) << text;
    const std::string rect = text.substr(saved, text.find(']', saved) - saved);
    EXPECT_EQ(rect.find("300.0"), std::string::npos) << "the window opened at start: " << rect;
}

// ---- an own program folder at the process's first start ----

// The path layer takes the application folder and installs its hooks once, at the process's first
// start of the kernel: a start made over an own program folder leaves the program's folders to the
// process's later starts all the same.
TEST(OwnProgramFolderAtFirstStart, LaterStartsHaveTheProgramsFolders)
{
    kiv::app::CommandLine editing;
    editing.edit = true;
    {
        // The inner block ends before the second start, so the temporary folder and the object
        // over it are gone by then.
        TempFolder folder;
        kiv::test::OwnProgramFolder own(folder.path(), editing);
        ASSERT_EQ(kiv::app::start_layers(editing), 0);
        kiv::app::stop_layers();
    }
    // The second start differs on purpose: headless and without the own folder, as another test in
    // the process might do it.
    kiv::app::CommandLine runtime;
    runtime.headless = true;
    ASSERT_EQ(kiv::app::start_layers(runtime), 0);
    short app = 0;
    char name[MAX_FILENAME_CHARS] = "";
    // The folder of the running executable is the expected application folder. The trailing slash
    // makes the path name a folder with no file part.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    ASSERT_EQ(path_frompathname((exe.parent_path().string() + "/").c_str(), &app, name), 0);
    EXPECT_EQ(path_getapppath(), app);
    EXPECT_NE(path_getsupportpath(), 0);
    EXPECT_NE(path_tempfolder(), 0);
    // The default path is state of the whole process, so it is saved, changed to prove that
    // setting it works, and put back before the layers stop.
    const short before = path_getdefault();
    path_setdefault(app, 0);
    EXPECT_EQ(path_getdefault(), app);
    path_setdefault(before, 0);
    kiv::app::stop_layers();
}

}  // namespace
