// The editing environment's additions to patchers opened by the program: dirtiness from the
// undo history, the toolbar id, toolbar additions and exclusions, the old "window" message, box
// spans, the embedding box's context menu, transforms and new untitled patchers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "component/patcher_component.h"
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
#include "kiv/jviews.h"
#include "kiv/linklist.h"
#include "kiv/methodforms.h"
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

std::vector<std::string> names(t_linklist* list)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i)
        out.emplace_back(static_cast<symbol*>(linklist_getindex(list, i))->name);
    return out;
}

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
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    t_jpatchercontroller* controller() { return reinterpret_cast<t_jpatchercontroller*>(patcher->controller); }
    bool dirty() { return object_attr_getchar(patcher, gensym("dirty")) != 0; }
    bool windowEdited()
    {
        sched_dequeue();
        auto* w = dynamic_cast<kiv::app::KivTopLevelWindow*>(view->component->getTopLevelComponent());
        return w && w->documentEdited();
    }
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
        patcher->savedserial = jpatchercontroller_topserialnumber(controller());
        jpatcher_updatedirty(patcher);
    }
    // The box whose left edge is at x.
    object* box(double x)
    {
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
    edit(1);
    ASSERT_TRUE(dirty());
    atom zero;
    atom_setlong(&zero, 0);
    object_attr_setvalueof(patcher, gensym("dirty"), 1, &zero);
    EXPECT_TRUE(dirty()) << "the setter changes nothing";
    patcher->cansave = 0;
    EXPECT_FALSE(dirty());
    patcher->cansave = 1;
    patcher->collective = reinterpret_cast<object*>(patcher);
    EXPECT_FALSE(dirty());
    patcher->collective = nullptr;
}

TEST_F(PatcherEditorHooks, ToolbarIdSetterRefusesNoValueResetsTheStatusBarAndNotifiesViews)
{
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
        patcher->statusbarvisible = 2;
        object_attr_setsym(patcher, gensym("toolbarid"), gensym(c.id));
        sched_dequeue();
        EXPECT_EQ(patcher->statusbarvisible, c.statusAfter) << c.id;
        EXPECT_EQ(object_attr_getsym(view, gensym("toolbarid")), gensym(c.id)) << c.id;
    }
    jpatcher_settoolbarflagslookup(nullptr);
}

TEST_F(PatcherEditorHooks, ToolbarAdditionsAndExclusionsMoveNamesAndRoundTripThroughTheFile)
{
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
    if (dictionary_getdictionary(d, gensym("patcher"), &inner) != 0 || !inner)
        inner = reinterpret_cast<object*>(d);
    auto* copy = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(copy, nullptr);
    jpatcher_toolbarmods_fromdictionary(copy, reinterpret_cast<t_dictionary*>(inner));
    EXPECT_EQ(names(copy->toolbarinclusions), std::vector<std::string>{"a"});
    EXPECT_EQ(names(copy->toolbarexclusions), (std::vector<std::string>{"b", "c"}));
    object_free(copy);
    object_free(d);
}

TEST_F(PatcherEditorHooks, WindowSetfontSansSerifTakesThePatchersFontAtTheSize)
{
    ASSERT_NE(patcher->legacyfont, nullptr);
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
    auto* legacy = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 4, rect));
    ASSERT_NE(legacy, nullptr);
    ASSERT_TRUE(legacy->legacyorigin);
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
    EXPECT_EQ(jpatcher_boxspan(nullptr, nullptr, 0, nullptr, &r), -1);
    EXPECT_EQ(jpatcher_boxspan(patcher, nullptr, 0, nullptr, nullptr), -1);
}

TEST_F(PatcherEditorHooks, ContextMenuTransformsAndNewUntitledPatchers)
{
    object* sub = box(300);
    ASSERT_NE(sub, nullptr);
    auto* inner = reinterpret_cast<t_jpatcher*>(jbox_get_object(sub));
    ASSERT_NE(inner, nullptr);

    // An unedited abstraction offers its original file; other patchers without a contained
    // view offer nothing.
    symbol* items[2] = {nullptr, nullptr};
    t_atom_long count = 0;
    object_method(inner, gensym("contextmenu"), &count, items);
    EXPECT_EQ(count, 0);
    inner->abstraction = 1;
    inner->name = gensym("[inner]");
    object_method(inner, gensym("contextmenu"), &count, items);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(items[0]->name, "Open Original \"inner\"");
    inner->abstraction = 0;

    // The box without a patcher file: an embedded subpatcher named from the box text.
    void* d = nullptr;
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
    ASSERT_EQ(dictionary_getatoms(static_cast<t_dictionary*>(d), gensym("args"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), gensym("inner"));
    object_free(d);

    t_jpatcher* one = jpatcher_newdefault();
    t_jpatcher* two = jpatcher_newdefault();
    ASSERT_TRUE(one && two);
    const std::string a = one->name->name, b = two->name->name;
    EXPECT_EQ(a.rfind("Untitled", 0), 0u);
    EXPECT_EQ(std::stoi(b.substr(8)), std::stoi(a.substr(8)) + 1);
    object_free(one);
    object_free(two);
}

}  // namespace
