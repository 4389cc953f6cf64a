// The editing environment's additions to patchers opened by the program: dirtiness from the
// undo history, the toolbar id, toolbar additions and exclusions, the old "window" message, box
// spans, the embedding box's context menu, transforms and new untitled patchers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "boxview/box_component.h"
#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "toolbar/jtoolbar.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jfileformat.h"
#include "kiv/jnotify.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/jtoolbarmods.h"
#include "kiv/json.h"
#include "kiv/jviews.h"
#include "kiv/linklist.h"
#include "kiv/methodforms.h"
#include "kiv/jnewobject.h"
#include "kiv/outlet.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
#include "window/kiv_top_level_window.h"

namespace {

// Drives the editing side of a patcher through its messages, attributes and controller, and checks
// what changes in its fields, its view and its window. The fixture writes this patcher text to a
// file and opens it in a view; the tests then act on the patcher, run the scheduler and element
// queues where work is put off, and read the results. Where a receiver has to be watched, a
// Catcher takes a place on an outlet or in the list of views and writes what arrives to a log.
// Objects a test makes are freed at its end, before TearDown stops the layers.
constexpr const char* kTwoBoxesAndASubpatcher = R"({ "patcher" : {
  "fileversion" : 1, "rect" : [ 40.0, 40.0, 500.0, 360.0 ], "statusbarvisible" : 2,
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 2,
                          "patching_rect" : [ 40.0, 150.0, 80.0, 22.0 ], "text" : "trigger b b" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 200.0, 40.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "obj-3", "kivclass" : "newobj", "numinlets" : 0, "numoutlets" : 0,
                          "patching_rect" : [ 300.0, 200.0, 60.0, 22.0 ], "text" : "p inner",
                          "patcher" : { "fileversion" : 1, "rect" : [ 0.0, 0.0, 300.0, 200.0 ],
                                        "boxes" : [ ], "lines" : [ ] } } } ],
  "lines" : [ { "patchline" : { "source" : [ "obj-1", 0 ], "destination" : [ "obj-2", 0 ] } } ] } })";

// Receives what reaches it, as text: outlet messages and the views' progress calls.
struct Catcher {
    // The object header comes first, so a Catcher pointer can be handed over wherever an object is
    // expected.
    object ob;
    // Borrowed from the test, so the vector must outlive the catcher. Several catchers may share
    // one log, which then shows the order of calls across them.
    std::vector<std::string>* log;
};

// Puts a space before each atom, so the result can be joined straight onto a message name. Atoms
// that are not symbols are read as integers: size, 100, 50 becomes " size 100 50".
std::string atom_words(t_atom_long ac, const atom* av)
{
    std::string t;
    for (t_atom_long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) == atomtype_symbol)
            t += std::string(" ") + atom_getsym(av + i)->name;
        else
            t += " " + std::to_string(atom_getlong(av + i));
    }
    return t;
}

// Logs the message name and its atoms as one entry, so a "window" message with size 100 50 400 250
// becomes "window size 100 50 400 250".
void catcher_anything(Catcher* x, symbol* s, long ac, atom* av)
{
    x->log->push_back(s->name + atom_words(ac, av));
}

void catcher_startprogress(Catcher* x, object* box, void* value)
{
    // The value is the address of the progress (0 to 1) that the box keeps up to date.
    x->log->push_back("startprogress " + std::string(box ? "box " : "none ") +
                      (value ? std::to_string(*static_cast<double*>(value)) : std::string("null")));
}

void catcher_stopprogress(Catcher* x, object* box)
{
    x->log->push_back("stopprogress " + std::string(box ? "box" : "none"));
}

// The class is built and registered by the initialiser of a function-local static, which runs on
// the first call; later calls just allocate another instance. The caller owns the result and frees
// it with object_free.
Catcher* catcher_new(std::vector<std::string>* log)
{
    static kivclass* c = [] {
        kivclass* k = class_new("hooks_test_catcher", nullptr, nullptr, sizeof(Catcher), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&catcher_anything), "anything", atomtype_gimme, 0);
        // The two progress methods take plain pointers, as their signatures show, unlike
        // "anything", which receives a message name with a counted atom array.
        class_addmethod(k, kiv::objects::as_method(&catcher_startprogress), "startprogress", atomtype_cant, 0);
        class_addmethod(k, kiv::objects::as_method(&catcher_stopprogress), "stopprogress", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto* x = static_cast<Catcher*>(object_alloc(c));
    if (x)
        x->log = log;
    return x;
}

// Copies the names in list order. A null list counts as empty, so a toolbar list can be compared
// with {} whether or not it has been created. The elements must be symbols, because they are cast
// without a check.
std::vector<std::string> names(t_linklist* list)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i)
        out.emplace_back(static_cast<symbol*>(linklist_getindex(list, i))->name);
    return out;
}

// Opens the three-box patcher in a view for each test and offers short forms for editing, undoing,
// marking as saved and reading the dirty state. The patcher and view belong to the fixture, so a
// test that alters patcher fields by hand has to leave them fit for TearDown to free.
class PatcherEditorHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        file = folder.path() + "/hooks.kivpat";
        std::ofstream(file) << kTwoBoxesAndASubpatcher;
        kiv::test::open_in_view(file, patcher, view);
    }
    void TearDown() override
    {
        // Null when SetUp stopped before the patcher was opened; TearDown runs in that case too.
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    t_jpatchercontroller* controller() { return reinterpret_cast<t_jpatchercontroller*>(patcher->controller); }
    bool dirty() { return object_attr_getchar(patcher, gensym("dirty")) != 0; }
    bool windowEdited()
    {
        // Scheduled work is run first, so that a change announced by the patcher has reached the
        // window before its flag is read.
        sched_dequeue();
        // The cast gives null when the topmost component is some other kind of window, and the
        // method then answers false.
        auto* w = dynamic_cast<kiv::app::KivTopLevelWindow*>(view->component->getTopLevelComponent());
        return w && w->documentEdited();
    }
    // Changes the gridonopen attribute through the controller and not directly on the patcher, so
    // that the change becomes a step in the undo history that undo() can take back.
    void edit(long gridonopen)
    {
        atom av[3];
        atom_setsym(av, gensym("gridonopen"));
        atom_setlong(av + 1, 1);
        atom_setlong(av + 2, gridonopen);
        ASSERT_EQ(jpatchercontroller_setpatcherattr_imp(controller(), nullptr, 3, av), 0);
    }
    void undo() { jpatchercontroller_undo_or_redo(controller(), 1); }
    // The program is a runtime and writes no files: a save records the top undo step as the
    // saved state, as jpatcher_saveto does, and announces the change.
    void markSaved()
    {
        // The serial number has to be stored before the update, which works out the dirty state
        // against it.
        patcher->savedserial = jpatchercontroller_topserialnumber(controller());
        jpatcher_updatedirty(patcher);
    }
    // The box whose left edge is at x.
    object* box(double x)
    {
        // Compares doubles exactly, which works because the file gives whole numbers: 40 for the
        // trigger box, 200 for "t b" and 300 for the subpatcher. Tests assert that the result is
        // not null before using it.
        return kiv::test::box_where(patcher, [x](const t_rect& r) { return r.x == x; });
    }

    kiv::test::TempFolder folder;
    std::string file;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
};

// Saved, edited, then undone to the saved state: clean, in the patcher and its window; undone
// past the saved state: dirty.
TEST_F(PatcherEditorHooks, DirtinessFollowsTheUndoHistoryFromTheSavedState)
{
    EXPECT_FALSE(dirty()) << "as loaded";
    edit(1);
    EXPECT_TRUE(dirty());
    EXPECT_TRUE(windowEdited());
    undo();
    EXPECT_FALSE(dirty());
    EXPECT_FALSE(windowEdited());

    // This time the step made by the edit is the saved state. Undoing it takes that step off the
    // top of the history, so the patcher no longer matches what was saved and counts as dirty,
    // although it is back to how it was loaded.
    edit(1);
    markSaved();
    EXPECT_FALSE(dirty());
    EXPECT_FALSE(windowEdited());
    undo();
    EXPECT_TRUE(dirty()) << "undone past the saved state";
    EXPECT_TRUE(windowEdited());
}

TEST_F(PatcherEditorHooks, UnsavablePatchersAndCollectivesAreNeverDirtyAndTheSetterChangesNothing)
{
    // Leaves a real change in the history, so the clean answers further down come from cansave and
    // collective and not from a lack of edits.
    edit(1);
    ASSERT_TRUE(dirty());
    atom zero;
    atom_setlong(&zero, 0);
    object_attr_setvalueof(patcher, gensym("dirty"), 1, &zero);
    EXPECT_TRUE(dirty()) << "the setter changes nothing";
    patcher->cansave = 0;
    EXPECT_FALSE(dirty());
    patcher->cansave = 1;
    // The patcher's own address serves as a collective that is not null. It is cleared again
    // below, before TearDown frees the patcher.
    patcher->collective = reinterpret_cast<object*>(patcher);
    EXPECT_FALSE(dirty());
    patcher->collective = nullptr;
}

TEST_F(PatcherEditorHooks, ToolbarIdSetterRefusesNoValueResetsTheStatusBarAndNotifiesViews)
{
    // The attribute object is fetched so that the setter can be called directly with no atoms.
    // That call is refused with -1 and leaves the status bar at the 2 read from the file.
    auto* attr = static_cast<object*>(object_attr_get(patcher, gensym("toolbarid")));
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(jpatcher_attrsettoolbarid(patcher, attr, 0, nullptr), -1);
    ASSERT_EQ(patcher->statusbarvisible, 2);

    // A definition with flags bit 0 set keeps the status bar; one with it clear resets it.
    jpatcher_settoolbarflagslookup([](symbol* id, t_atom_long* flags) -> t_kiv_err {
        if (id == gensym("withstatus") || id == gensym("nostatus")) {
            *flags = id == gensym("withstatus") ? 1 : 0;
            return 0;
        }
        return -1;
    });
    struct Case {
        const char* id;
        char statusAfter;
    } cases[] = {{"withstatus", 2}, {"unknown", 2}, {"nostatus", 0}};
    for (const Case& c : cases) {
        // Set back to 2 in each round, so that the outcome depends on this id alone. For "unknown"
        // the lookup returns -1, and the status bar is left as it was.
        patcher->statusbarvisible = 2;
        object_attr_setsym(patcher, gensym("toolbarid"), gensym(c.id));
        // The view's toolbarid is read after the scheduler has run, since the view learns of the
        // change by notification.
        sched_dequeue();
        EXPECT_EQ(patcher->statusbarvisible, c.statusAfter) << c.id;
        EXPECT_EQ(object_attr_getsym(view, gensym("toolbarid")), gensym(c.id)) << c.id;
    }
    // The lookup is set without naming a patcher, so it would outlast this one; null takes the
    // test's function out again.
    jpatcher_settoolbarflagslookup(nullptr);
}

// In the program, "toolbarid" reads the flags of the interface definition's toolbar of that name.
TEST_F(PatcherEditorHooks, ToolbarIdReadsTheFlagsOfTheInterfacesToolbar)
{
    t_jsonreader* reader = jsonreader_new();
    atom result;
    ASSERT_EQ(jsonreader_parse(reader,
                               R"({"toolbars": [{"id": "tbwithstatus", "flags": 1, "commands": ["x"]},
                                                {"id": "tbnostatus", "flags": 2, "commands": ["x"]}]})",
                               &result),
              0);
    // The parsed result is used after the reader is gone, so the test owns it separately and frees
    // it further down.
    object_free(reader);
    auto* definition = static_cast<t_dictionary*>(atom_getobj(&result));
    ASSERT_NE(definition, nullptr);
    jtoolbar_interface_fromdictionary(definition);
    // The definition is freed before the toolbar ids are set, so the flags found below must come
    // from what the interface code took from it.
    object_free(definition);

    // Flags 1 has bit 0 set and keeps the status bar at 2. Flags 2 has bit 0 clear and resets it
    // to 0. An id with no definition leaves it at 2.
    struct Case {
        const char* id;
        char statusAfter;
    } cases[] = {{"tbwithstatus", 2}, {"tbunknown", 2}, {"tbnostatus", 0}};
    for (const Case& c : cases) {
        patcher->statusbarvisible = 2;
        object_attr_setsym(patcher, gensym("toolbarid"), gensym(c.id));
        EXPECT_EQ(patcher->statusbarvisible, c.statusAfter) << c.id;
    }
}

TEST_F(PatcherEditorHooks, ToolbarAdditionsAndExclusionsMoveNamesAndRoundTripThroughTheFile)
{
    // The steps build on one another: each row gives both lists as they stand after that message
    // and the ones above it. Reordering or removing a row changes what the later rows must expect.
    struct Step {
        const char* message;
        const char* item;
        std::vector<std::string> additions, exclusions;
    } steps[] = {
        {"includetoolbaritem", "a", {"a"}, {}},
        {"excludetoolbaritem", "a", {}, {}},  // an added item only leaves the additions
        {"includetoolbaritem", "a", {"a"}, {}},
        {"excludetoolbaritem", "b", {"a"}, {"b"}},
        {"excludetoolbaritem", "b", {"a"}, {"b", "b"}},  // twice: listed twice
        {"includetoolbaritem", "b", {"a"}, {"b"}},       // one inclusion removes one
        {"excludetoolbaritem", "c", {"a"}, {"b", "c"}},
    };
    for (const Step& s : steps) {
        object_method(patcher, gensym(s.message), gensym(s.item));
        EXPECT_EQ(names(patcher->toolbarinclusions), s.additions) << s.message << " " << s.item;
        EXPECT_EQ(names(patcher->toolbarexclusions), s.exclusions) << s.message << " " << s.item;
    }
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(patcher, d), 0);
    object* inner = nullptr;
    // The saved form may hold the patcher under a "patcher" key or be the patcher dictionary
    // itself; either is accepted. In both cases inner belongs to d, so freeing d is enough.
    if (dictionary_getdictionary(d, gensym("patcher"), &inner) != 0 || !inner)
        inner = reinterpret_cast<object*>(d);
    // An empty patcher without a view receives the lists, so the names found in it can have come
    // only from the dictionary. The doubled "b" was reduced to one by the inclusion step, which
    // leaves "b" and "c" in that order.
    auto* copy = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(copy, nullptr);
    jpatcher_toolbarmods_fromdictionary(copy, reinterpret_cast<t_dictionary*>(inner));
    EXPECT_EQ(names(copy->toolbarinclusions), std::vector<std::string>{"a"});
    EXPECT_EQ(names(copy->toolbarexclusions), (std::vector<std::string>{"b", "c"}));
    object_free(copy);
    object_free(d);
}

// What a file holds under the two keys is taken as names only: other atoms are dropped, names
// already there stay listed twice, and a long list is read whole.
TEST_F(PatcherEditorHooks, ToolbarListsFromAFileTakeOnlyNames)
{
    struct Case {
        const char* label;
        std::vector<atom> additions;
        size_t expectedAdditions;
    };
    atom a, n, f, o;
    atom_setsym(&a, gensym("a"));
    atom_setlong(&n, 7);
    atom_setfloat(&f, 2.5);
    t_dictionary* inner = dictionary_new();
    atom_setobj(&o, inner);
    std::vector<atom> many(100000, a);
    // In "mixed", the atoms are 7, a, 2.5, a: the two numbers are dropped and both names stay,
    // which gives 2. The long case expects all 100000 entries, although they are the same name.
    const Case cases[] = {
        {"mixed", {n, a, f, a}, 2},
        {"no names", {n, f}, 0},
        {"object", {o}, 0},
        {"long", many, many.size()},
    };
    for (const Case& c : cases) {
        // A new patcher for each case, since reading adds to lists that would otherwise still hold
        // the names of the case before.
        auto* p = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(p, nullptr);
        t_dictionary* d = dictionary_new();
        // The caller keeps the object atoms.
        dictionary_appendatoms_flags(d, gensym("toolbaradditions"), static_cast<long>(c.additions.size()),
                                     c.additions.data(), 0x1);
        // The same exclusion goes in with each case, to show that dropped or numerous additions do
        // not disturb the other list.
        dictionary_appendsym(d, gensym("toolbarexclusions"), gensym("b"));
        jpatcher_toolbarmods_fromdictionary(p, d);
        const size_t got = p->toolbarinclusions ? static_cast<size_t>(linklist_getsize(p->toolbarinclusions)) : 0;
        EXPECT_EQ(got, c.expectedAdditions) << c.label;
        for (const std::string& name : names(p->toolbarinclusions))
            EXPECT_EQ(name, "a") << c.label;
        EXPECT_EQ(names(p->toolbarexclusions), std::vector<std::string>{"b"}) << c.label;
        object_free(d);
        object_free(p);
    }
    // The dictionaries above did not take ownership of this object, so it is freed once here,
    // after the last case that refers to it.
    object_free(inner);
}

TEST_F(PatcherEditorHooks, WindowSetfontSansSerifTakesThePatchersFontAtTheSize)
{
    ASSERT_NE(patcher->legacyfont, nullptr);
    // The text is parsed into atoms, and the escaped quotes keep Sans Serif together as one. The
    // font then takes its name from the patcher's fontname, with 12 as the size.
    object_method_parse(patcher, gensym("window"), "setfont \"Sans Serif\" 12", nullptr);
    EXPECT_EQ(patcher->legacyfont->name, patcher->fontname);
    EXPECT_EQ(patcher->legacyfont->size, 12);
    object_method_parse(patcher, gensym("window"), "linecount 7", nullptr);
    EXPECT_EQ(patcher->linecount, 7);
}

// A patcher from the older text form before it has a view: "nogrow" hides the status bar and
// the toolbar, and the message waits for the view and is replayed to it once.
TEST_F(PatcherEditorHooks, WindowNogrowBeforeAViewHidesBarsAndIsReplayedOnce)
{
    atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setlong(rect + i, 100 + i);
    // The four rectangle atoms (100, 101, 102, 103) make this a patcher with legacyorigin set, as
    // asserted next; the one created below with no atoms is of the current format.
    auto* legacy = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 4, rect));
    ASSERT_NE(legacy, nullptr);
    ASSERT_TRUE(legacy->legacyorigin);
    // Both bars start out visible, so the zeros checked after the message show that it hid them.
    legacy->statusbarvisible = 2;
    legacy->toolbarvisible = 1;
    object_method_parse(legacy, gensym("window"), "flags nogrow", nullptr);
    EXPECT_EQ(legacy->statusbarvisible, 0);
    EXPECT_EQ(legacy->toolbarvisible, 0);
    ASSERT_NE(legacy->viewrequests, nullptr);
    EXPECT_EQ(linklist_getsize(legacy->viewrequests), 1);
    jpatcher_vis(legacy);
    sched_dequeue();
    EXPECT_NE(jpatcher_getfirstview(legacy), nullptr);
    EXPECT_EQ(legacy->viewrequests, nullptr) << "replayed and freed";
    object_free(legacy);

    // A patcher of the current format only waits.
    auto* modern = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    modern->statusbarvisible = 2;
    object_method_parse(modern, gensym("window"), "flags nogrow", nullptr);
    EXPECT_EQ(modern->statusbarvisible, 2);
    EXPECT_EQ(linklist_getsize(modern->viewrequests), 1);
    // Freed while its request is still waiting, as no view was made for it.
    object_free(modern);
}

TEST_F(PatcherEditorHooks, BoxSpanOfHiddenBoxesKeepsTheirCordsAndPresentationIgnoresCords)
{
    object* a = box(40);
    object* b = box(200);
    ASSERT_TRUE(a && b);
    atom set[2];
    atom_setobj(set, a);
    atom_setobj(set + 1, b);
    t_rect r{};
    // Without a view, the span covers at least both boxes: x from 40 to 200 + 60 = 260 and y from
    // 40 to 150 + 22 = 172. The checks are inequalities because the cord may reach further out.
    ASSERT_EQ(jpatcher_boxspan(patcher, nullptr, 2, set, &r), 0);
    // The boxes and the cord between them.
    EXPECT_LE(r.x, 40);
    EXPECT_LE(r.y, 40);
    EXPECT_GE(r.x + r.width, 260);
    EXPECT_GE(r.y + r.height, 172);

    // Hidden boxes in a locked view: from (0, 0), extended by the cord between them.
    jbox_set_hidden(a, 1);
    jbox_set_hidden(b, 1);
    object_attr_setlong(view, gensym("locked"), 1);
    ASSERT_EQ(jpatcher_boxspan(patcher, reinterpret_cast<object*>(view), 2, set, &r), 0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_GT(r.width, 0) << "the cord counts";
    EXPECT_GT(r.height, 0);

    object_attr_setlong(view, gensym("presentation"), 1);
    ASSERT_EQ(jpatcher_boxspan(patcher, reinterpret_cast<object*>(view), 2, set, &r), 0);
    EXPECT_EQ(r.width, 0) << "no cords in presentation";
    EXPECT_EQ(r.height, 0);
    // A null patcher and a null result rectangle are each refused with -1.
    EXPECT_EQ(jpatcher_boxspan(nullptr, nullptr, 0, nullptr, &r), -1);
    EXPECT_EQ(jpatcher_boxspan(patcher, nullptr, 0, nullptr, nullptr), -1);
}

TEST_F(PatcherEditorHooks, ContextMenuTransformsAndNewUntitledPatchers)
{
    object* sub = box(300);
    ASSERT_NE(sub, nullptr);
    // The object inside the "p inner" box is the subpatcher itself, so the messages below go to it
    // and not to its box.
    auto* inner = reinterpret_cast<t_jpatcher*>(jbox_get_object(sub));
    ASSERT_NE(inner, nullptr);

    // An unedited abstraction offers its original file; other patchers without a contained
    // view offer nothing.
    symbol* items[2] = {nullptr, nullptr};
    t_atom_long count = 0;
    object_method(inner, gensym("contextmenu"), &count, items);
    EXPECT_EQ(count, 0);
    inner->abstraction = 1;
    // The menu text shows the name without its square brackets: "[inner]" is offered as "inner".
    inner->name = gensym("[inner]");
    object_method(inner, gensym("contextmenu"), &count, items);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(items[0]->name, "Open Original \"inner\"");
    inner->abstraction = 0;

    // The box without a patcher file: an embedded subpatcher named from the box text.
    void* d = nullptr;
    // The method stores a new dictionary in d, which the caller must free. The box text "p inner"
    // comes back behind the word patcher, as "patcher p inner".
    object_method(inner, gensym("transform_tosubpatcher"), gensym("transform_tosubpatcher"), &d);
    ASSERT_NE(d, nullptr);
    symbol* s = nullptr;
    dictionary_getsym(static_cast<t_dictionary*>(d), gensym("kivclass"), &s);
    EXPECT_EQ(s, gensym("newobj"));
    dictionary_getsym(static_cast<t_dictionary*>(d), gensym("text"), &s);
    EXPECT_STREQ(s->name, "patcher p inner");
    EXPECT_TRUE(dictionary_hasentry(static_cast<t_dictionary*>(d), gensym("boxes")) ||
                dictionary_hasentry(static_cast<t_dictionary*>(d), gensym("patcher")));
    object_free(d);

    d = nullptr;
    object_method(inner, gensym("transform_tobpatcher"), gensym("transform_tobpatcher"), &d);
    ASSERT_NE(d, nullptr);
    t_atom_long embed = 0;
    dictionary_getlong(static_cast<t_dictionary*>(d), gensym("embed"), &embed);
    EXPECT_EQ(embed, 1);
    long ac = 0;
    atom* av = nullptr;
    // The atoms are read before d is freed, since they are looked up in that dictionary.
    ASSERT_EQ(dictionary_getatoms(static_cast<t_dictionary*>(d), gensym("args"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), gensym("inner"));
    object_free(d);

    // From a file, the bpatcher names the file: the whole name, whatever it holds, and no key more.
    symbol* const savedName = inner->name;
    const auto savedPath = inner->path;
    // The name holds a quote and an @ word that would read as a second attribute if the name were
    // pasted into box text and parsed. The entries checked below show that it travels as one
    // symbol: kivclass stays bpatcher and the count stays 3.
    inner->name = gensym("odd\" @kivclass evil.kivpat");
    inner->path = 1;
    d = nullptr;
    object_method(inner, gensym("transform_tobpatcher"), gensym("transform_tobpatcher"), &d);
    // Put back straight after the call and ahead of the assertion, which could leave the test with
    // the altered name and path still in the open patcher.
    inner->name = savedName;
    inner->path = savedPath;
    ASSERT_NE(d, nullptr);
    symbol* kivclass = nullptr;
    symbol* name = nullptr;
    dictionary_getsym(static_cast<t_dictionary*>(d), gensym("kivclass"), &kivclass);
    dictionary_getsym(static_cast<t_dictionary*>(d), gensym("name"), &name);
    EXPECT_EQ(kivclass, gensym("bpatcher"));
    EXPECT_EQ(name, gensym("odd\" @kivclass evil.kivpat"));
    EXPECT_EQ(dictionary_getentrycount(static_cast<t_dictionary*>(d)), 3);  // kivclass, name, args
    object_free(d);

    t_jpatcher* one = jpatcher_newdefault();
    t_jpatcher* two = jpatcher_newdefault();
    ASSERT_TRUE(one && two);
    const std::string a = one->name->name, b = two->name->name;
    EXPECT_EQ(a.rfind("Untitled", 0), 0u);
    // "Untitled" has 8 characters, so substr(8) leaves the number: if the first patcher is
    // Untitled4, the second must be Untitled5.
    EXPECT_EQ(std::stoi(b.substr(8)), std::stoi(a.substr(8)) + 1);
    object_free(one);
    object_free(two);
}

// "getsize" asked through a thispatcher of a patcher without a view answers out of that box
// with the right and bottom edges; asked by anyone else it waits for the view.
TEST_F(PatcherEditorHooks, WindowGetsizeThroughThispatcherAnswersRightAndBottomEdges)
{
    auto* hidden = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(hidden, nullptr);
    ASSERT_EQ(jpatcher_getfirstview(hidden), nullptr);
    // The edges are x + width = 400.7 and y + height = 250.2. The reply drops the fractions, so
    // 100.7, 50.2, 400.7, 250.2 is logged as 100 50 400 250.
    hidden->defrect = t_rect{100.7, 50.2, 300.0, 200.0};
    auto* box = static_cast<object*>(newobject_sprintf(hidden, "@kivclass newobj @text thispatcher @patching_rect 10 10 80 22"));
    ASSERT_NE(box, nullptr);
    object* asker = jbox_get_object(box);
    ASSERT_NE(asker, nullptr);
    std::vector<std::string> log;
    Catcher* left = catcher_new(&log);
    outlet_add(outlet_nth(asker, 0), left);

    // Sent to the thispatcher object and not to the patcher, which is what directs the answer to
    // that object's outlet.
    object_method_parse(asker, gensym("window"), "getsize", nullptr);
    sched_dequeue();
    sysqelem_dequeue();
    EXPECT_EQ(log, std::vector<std::string>{"window size 100 50 400 250"});
    EXPECT_EQ(hidden->viewrequests, nullptr) << "answered, not kept for a view";

    // The same question put to the patcher itself adds nothing to the log and becomes its one
    // waiting request.
    object_method_parse(hidden, gensym("window"), "getsize", nullptr);
    EXPECT_EQ(log.size(), 1u);
    ASSERT_NE(hidden->viewrequests, nullptr);
    EXPECT_EQ(linklist_getsize(hidden->viewrequests), 1);
    // The catcher is disconnected before it is freed, and both happen before the patcher that
    // holds the asking box goes, so the outlet is not left pointing at a freed object.
    outlet_rm(outlet_nth(asker, 0), left);
    object_free(left);
    object_free(hidden);
}

// "selectbox" opens the box for text entry in the first view; before there is a view it waits
// and names the box by a moniker that still finds it when the view comes.
TEST_F(PatcherEditorHooks, SelectboxOpensTheBoxForTextEntryNowOrWhenTheViewComes)
{
    object* b = box(40);
    ASSERT_NE(b, nullptr);
    atom a;
    atom_setobj(&a, b);
    object_method_typed(patcher, gensym("selectbox"), 1, &a, nullptr);
    sched_dequeue();
    ASSERT_NE(view->component->getCurrentEditBox(), nullptr);
    EXPECT_EQ(view->component->getCurrentEditBox()->getObject(), b);
    // Ends the text entry so that the null check after the two calls without effect does not see
    // this edit box.
    view->component->endEditBox();

    // Nothing for no atom or a name no box has.
    object_method_typed(patcher, gensym("selectbox"), 0, nullptr, nullptr);
    object_method_parse(patcher, gensym("selectbox"), "nosuchbox", nullptr);
    EXPECT_EQ(view->component->getCurrentEditBox(), nullptr);

    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    auto* later = static_cast<t_jpatcher*>(fileload(name, path));
    ASSERT_NE(later, nullptr);
    // The waiting case needs a patcher without a view. If loading has already shown it, that case
    // cannot be set up, so the patcher is freed and the rest is skipped.
    if (jpatcher_getfirstview(later)) {
        object_free(later);
        GTEST_SKIP() << "the loader showed the patcher";
    }
    object* laterBox = kiv::test::box_where(later, [](const t_rect& r) { return r.x == 40; });
    ASSERT_NE(laterBox, nullptr);
    atom_setobj(&a, laterBox);
    object_method_typed(later, gensym("selectbox"), 1, &a, nullptr);
    ASSERT_NE(later->viewrequests, nullptr);
    // Creating the view sets off the replay of the waiting selectbox; both queues are run before
    // the edit box is looked for.
    jpatcher_vis(later);
    sched_dequeue();
    sysqelem_dequeue();
    auto* laterView = reinterpret_cast<t_patcherview*>(jpatcher_getfirstview(later));
    ASSERT_NE(laterView, nullptr);
    ASSERT_NE(laterView->component->getCurrentEditBox(), nullptr) << "replayed when the view came";
    EXPECT_EQ(laterView->component->getCurrentEditBox()->getObject(), laterBox);
    laterView->component->endEditBox();
    object_free(later);
}

// "objectname" names the newest box; the progress methods reach every view of the patcher.
TEST_F(PatcherEditorHooks, ObjectnameNamesTheNewestBoxAndProgressReachesEveryView)
{
    auto* made = static_cast<object*>(newobject_sprintf(patcher, "@kivclass newobj @text \"t b\" @patching_rect 10 300 40 22"));
    ASSERT_NE(made, nullptr);
    object_method_parse(patcher, gensym("objectname"), "fresh", nullptr);
    EXPECT_EQ(jbox_get_varname(made), gensym("fresh"));
    // Parsed as an integer atom and not a symbol, so the box keeps the name fresh.
    object_method_parse(patcher, gensym("objectname"), "7", nullptr);
    EXPECT_EQ(jbox_get_varname(made), gensym("fresh")) << "a number is no name";

    std::vector<std::string> log;
    Catcher* second = catcher_new(&log);
    Catcher* third = catcher_new(&log);
    // The catchers join the list of views, so progress calls to the patcher's views reach them as
    // well, and the shared log shows two entries for each call.
    linklist_append(patcher->views, second);
    linklist_append(patcher->views, third);
    double progress = 0.25;
    // The address is passed on, not the number, so progress must stay alive during the call.
    // std::to_string writes 0.25 with six decimals, hence 0.250000 in the log.
    object_method(patcher, gensym("startprogress"), made, &progress);
    object_method(patcher, gensym("stopprogress"), made);
    // Takes the catcher out of the list without freeing it, so the test still has to free it. This
    // has to come first, or the patcher would keep a freed object among its views.
    linklist_chuckobject(patcher->views, second);
    linklist_chuckobject(patcher->views, third);
    object_free(second);
    object_free(third);
    EXPECT_EQ(log, (std::vector<std::string>{"startprogress box 0.250000", "startprogress box 0.250000", "stopprogress box",
                                             "stopprogress box"}));
}

// The program runs with the runtime target, where no patcher can be unlocked: a new untitled
// patcher asks to be unlocked and stays locked, in its view too.
TEST_F(PatcherEditorHooks, NewDefaultPatcherKeepsTheRuntimeLock)
{
    // The expectations below hold for the runtime target alone, so the test stops here if the flag
    // is not set.
    ASSERT_TRUE(kiv_target_flags_get() & KIV_TARGET_RUNTIME);
    t_jpatcher* fresh = jpatcher_newdefault();
    ASSERT_NE(fresh, nullptr);
    sched_dequeue();
    sysqelem_dequeue();
    EXPECT_NE(object_attr_getlong(fresh, gensym("locked")), 0);
    object* v = jpatcher_getfirstview(fresh);
    ASSERT_NE(v, nullptr) << "shown";
    EXPECT_NE(object_attr_getlong(v, gensym("locked")), 0);
    object_free(fresh);
}

}  // namespace
