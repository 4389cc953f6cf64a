// The find bar of a patcher window opened by the program: real clicks on its buttons and result
// labels move through the matches, wrap, and jump into subpatchers; a locked view opens it only
// through a find master; a master freed while the bar shows is never called.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "editor_keys_support.h"
#include "frame/patcher_frame_component.h"
#include "kiv/class.h"
#include "kiv/jnewobject.h"
#include "kiv/jpopupmenu.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "toolkit/support/toolkit_kernel.h"
#include "view/view_find.h"

namespace {

using kiv::app::PatcherFrameComponent;
namespace tt = kiv::toolkit::test;

// Answers "showfind" when asked and counts the bar's messages.
struct Master {
    object ob;
    long shows;
    long nexts;
};

kivclass* master_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("findmastertest", nullptr, nullptr, sizeof(Master), nullptr, 0);
        class_addmethod(k,
                        kiv::objects::as_method(+[](Master* m, void** out) {
                            ++m->shows;
                            *out = m;
                        }),
                        "showfind", atomtype_cant, 0);
        class_addmethod(k, kiv::objects::as_method(+[](Master* m) { ++m->nexts; }), "findnextclicked",
                        atomtype_cant, 0);
        class_addmethod(k, kiv::objects::as_method(+[](Master*) -> t_atom_long { return 1; }),
                        "find_enableselectall", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class FindInPatcher : public kiv::test::EditorWindow {
protected:
    void openMetros()
    {
        using kiv::test::patch_box;
        open(kiv::test::patch_file({patch_box("m1", "print metro 1", 40, 40), patch_box("m2", "print metro 2", 40, 100),
                                    patch_box("m3", "print metro 3", 40, 160), patch_box("tb", "t b", 200, 40)},
                                   {}));
    }
    PatcherFrameComponent* frame() const { return dynamic_cast<PatcherFrameComponent*>(view->patcherframe); }
    void find(const char* text)
    {
        object_method(view, gensym("executefind"), const_cast<char*>(text));
        ASSERT_TRUE(tt::run_until([&] {
            pump();
            return frame()->isFindShowing() && frame()->getFindBar().isShowing();
        }));
        pump();
    }
    void click(juce::Component& c)
    {
        ASSERT_TRUE(tt::click_component(display.get(), c));
        pump();
    }
    std::vector<std::string> selectedIds() const
    {
        std::vector<std::string> ids;
        for (object* b : c->getSelectedBoxes())
            ids.push_back(jbox_get_id(b)->name);
        return ids;
    }
    static std::vector<std::string> sorted(std::vector<std::string> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    object* subpatcherOf(const char* id)
    {
        return static_cast<object*>(object_method(jbox_get_object(box(id)), gensym("subpatcher"), nullptr, nullptr));
    }
};

TEST_F(FindInPatcher, NextAndPreviousWrapThroughTheMatches)
{
    openMetros();
    find("metro");
    ASSERT_EQ(view->findresultcount, 3);
    EXPECT_EQ(frame()->getFindResultText(0), "3 matches");
    auto& bar = frame()->getFindBar();
    EXPECT_EQ(bar.getFindMaster(), reinterpret_cast<object*>(view));
    // The matches in the order the search found them.
    std::vector<std::string> found;
    for (int i = 0; i < 3; ++i)
        found.push_back(atom_getsym(view->findresults + i)->name);
    EXPECT_EQ(sorted(found), (std::vector<std::string>{"m1", "m2", "m3"}));
    // Next from no match, through every match, then around to the first.
    const std::vector<std::string> nextSteps = {found[0], found[1], found[2], found[0]};
    for (size_t i = 0; i < nextSteps.size(); ++i) {
        click(bar.getNextButton());
        EXPECT_EQ(selectedIds(), std::vector<std::string>{nextSteps[i]}) << "next " << i;
    }
    // Previous on the first match goes to the last.
    click(bar.getPrevButton());
    EXPECT_EQ(selectedIds(), std::vector<std::string>{found[2]});
    EXPECT_EQ(view->findindex, 2);
    click(bar.getSelectAllButton());
    EXPECT_EQ(sorted(selectedIds()), (std::vector<std::string>{"m1", "m2", "m3"}));
    // Escape in the field closes the bar.
    bar.getField().grabKeyboardFocus();
    ASSERT_TRUE(tt::run_until([&] { return bar.getField().hasKeyboardFocus(false); }));
    press(XK_Escape);
    EXPECT_FALSE(frame()->isFindShowing());
    EXPECT_EQ(object_method(view, gensym("find_active")), nullptr);
}

TEST_F(FindInPatcher, NextWithoutMatchesResetsTheIndexAndKeepsTheSelection)
{
    openMetros();
    select({"tb"});
    find("nothing here");
    ASSERT_EQ(view->findresultcount, 0);
    // The bar's buttons are off; the view's own answer still resets the index.
    EXPECT_FALSE(frame()->getFindBar().getNextButton().isEnabled());
    EXPECT_FALSE(frame()->getFindBar().getPrevButton().isEnabled());
    view->findindex = 5;
    object_method(view, gensym("findnextclicked"));
    EXPECT_EQ(view->findindex, 0);
    EXPECT_EQ(selectedIds(), std::vector<std::string>{"tb"});
    object_method(view, gensym("findprevclicked"));
    EXPECT_EQ(view->findindex, 0);
    EXPECT_EQ(selectedIds(), std::vector<std::string>{"tb"});
}

// The subpatcher menu's items: each patcher's description and its count, "es" only for counts
// other than 1; choosing one opens that patcher.
TEST_F(FindInPatcher, SubpatcherMenuNamesEachPatcherWithItsCount)
{
    using kiv::test::patch_box;
    open(kiv::test::patch_file({patch_box("one", "p one", 40, 40), patch_box("two", "p two", 40, 100)}, {}));
    newobject_sprintf(subpatcherOf("one"), "@kivclass newobj @text \"print metro\" @patching_rect 10 10 60 22");
    for (int i = 0; i < 2; ++i)
        newobject_sprintf(subpatcherOf("two"), "@kivclass newobj @text \"print metro %d\" @patching_rect 10 %d 60 22",
                          i, 10 + 40 * i);
    find("metro");
    ASSERT_EQ(view->findsubpatchercount, 4);
    t_jfont* font = nullptr;
    t_jpopupmenu* menu = kiv::patcherview::make_find_subpatcher_menu(view, &font);
    std::vector<std::string> items;
    for (juce::PopupMenu::MenuItemIterator it(*jpopupmenu_getjucemenu(menu)); it.next();)
        items.push_back(it.getItem().text.toStdString());
    jpopupmenu_destroy(menu);
    jfont_destroy(font);
    ASSERT_EQ(items.size(), 2u);
    // In the order the search found the patchers.
    const std::string both = items[0] + "|" + items[1];
    EXPECT_NE(both.find("one (1 match)"), std::string::npos) << both;
    EXPECT_NE(both.find("two (2 matches)"), std::string::npos) << both;

    // A click on the label shows the menu; the first item opens that subpatcher and searches it.
    const bool oneFirst = items[0].find("one (1 match)") != std::string::npos;
    bool shown = false;
    tt::when_modal([&](juce::Component&) {
        shown = true;
        tt::press_keys({XK_Down, XK_Return});
    });
    // Keys that do not reach the menu fail the test instead of leaving it open.
    const tt::ModalWatchdog watchdog;
    click(frame()->getFindBar().getResultLabel(1));
    object* innerView = nullptr;
    ASSERT_TRUE(tt::run_until([&] {
        pump();
        innerView = jpatcher_get_firstview(subpatcherOf(oneFirst ? "one" : "two"));
        return shown && innerView && reinterpret_cast<t_patcherview*>(innerView)->findresultcount == (oneFirst ? 1 : 2);
    }));
}

// With one subpatcher result, clicking the label opens it at once and searches there.
TEST_F(FindInPatcher, OneSubpatcherResultOpensItAndSearchesThere)
{
    using kiv::test::patch_box;
    open(kiv::test::patch_file({patch_box("one", "p one", 40, 40)}, {}));
    object* inner = subpatcherOf("one");
    newobject_sprintf(inner, "@kivclass newobj @text \"print metro\" @patching_rect 10 10 60 22");
    find("metro");
    click(frame()->getFindBar().getResultLabel(1));
    object* innerView = nullptr;
    ASSERT_TRUE(tt::run_until([&] {
        pump();
        innerView = jpatcher_get_firstview(inner);
        return innerView && reinterpret_cast<t_patcherview*>(innerView)->findresultcount == 1;
    }));
    EXPECT_EQ(patcherview_get_locked(innerView), 0);
}

// A locked view opens the bar only through a find master that agrees; the bar then talks to the
// master, and stops when the master is freed while the bar shows.
TEST_F(FindInPatcher, LockedViewOpensTheBarOnlyThroughItsMaster)
{
    openMetros();
    object_attr_setlong(view, gensym("locked"), 1);
    kiv::patcherview::patcherview_find(view);
    pump();
    EXPECT_FALSE(frame()->isFindShowing());
    object_method(view, gensym("executefind"), const_cast<char*>("metro"));
    pump();
    EXPECT_FALSE(frame()->isFindShowing());

    auto* master = static_cast<Master*>(object_alloc(master_class()));
    master->shows = master->nexts = 0;
    view->findmaster = reinterpret_cast<object*>(master);
    kiv::patcherview::patcherview_find(view);
    ASSERT_TRUE(tt::run_until([&] { return frame()->getFindBar().isShowing(); }));
    EXPECT_EQ(master->shows, 1);
    EXPECT_EQ(view->findopen[1], 1);
    click(frame()->getFindBar().getNextButton());
    EXPECT_EQ(master->nexts, 1);

    view->findmaster = nullptr;
    object_free(master);
    // A freed master hears nothing (the sanitizer sees any touch of its memory).
    click(frame()->getFindBar().getNextButton());
    EXPECT_EQ(frame()->getFindBar().getFindMaster(), nullptr);
}

// A view in no window has no bar: the accessors leave the caller's values alone.
TEST_F(FindInPatcher, AViewInNoWindowLeavesTheCallersPointer)
{
    openMetros();
    atom args[2];
    atom_setobj(args, patcher);
    atom_setsym(args + 1, gensym(""));
    auto* bare = static_cast<t_patcherview*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, args));
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->patcherframe, nullptr);
    char sentinel[] = "untouched";
    char* text = sentinel;
    object_method(bare, gensym("getfindtext"), &text);
    EXPECT_EQ(text, sentinel);
    unsigned long flags = 77;
    object_method(bare, gensym("getfindflags"), &flags);
    EXPECT_EQ(flags, 77u);
    object_free(bare);

    // With a window the text comes back as a new block.
    find("metro");
    text = nullptr;
    object_method(view, gensym("getfindtext"), &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "metro");
    sysmem_freeptr(text);
}

}  // namespace
