// The console's menus in a window of the program (run alone under Xvfb: a menu needs the focus),
// closed with a choice after what they act on went while they were open: the row context menu
// of a console view box, and a search row's criterion menu.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <functional>
#include <string>

#include "console/kivviewerbox.h"
#include "console/kivwindow.h"
#include "console/kivwindowcontroller.h"
#include "console/eventviewer_model.h"
#include "console/searchrow.h"
#include "frame/patcher_frame_component.h"
#include "input_support.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/toolkit_kernel.h"
#include "view/patcherview_internal.h"
#include "view_support.h"

namespace {

namespace tt = kiv::toolkit::test;
using kiv::app::CommandLine;
using kiv::app::PatcherFrameComponent;
using kiv::app::Postrow;
using kiv::app::t_kivviewerbox;
using kiv::app::t_kivwindow;
using kiv::app::t_kivwindowcontroller;
using kiv::app::t_searchrow;

void drain_posts()
{
    for (int pass = 0; pass < 20; ++pass)
        sched_dequeue();
}

class ConsoleMenusWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        PatcherFrameComponent::s_noAnimation = true;
        ASSERT_EQ(kiv::app::start_layers(CommandLine{}), 0);
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        tt::park_pointer();
    }

    void TearDown() override
    {
        if (display)
            kiv::test::release_input(display.get());
        if (patcher)
            object_free(patcher);
        if (object* p = kiv::app::kivwindowcontroller_getstandalonepatcher())
            object_free(p);
        kiv::test::run_pending_messages();
        PatcherFrameComponent::s_noAnimation = false;
        kiv::app::stop_layers();
    }

    // Shows the menu that `open` pops up; once it is up, runs `meanwhile` and closes it with the
    // choice.
    void choose_after(juce::Component& focus, long choice, const std::function<void()>& meanwhile,
                      const std::function<void()>& open)
    {
        ASSERT_TRUE(tt::run_until([&] { return focus.isShowing(); }));
        ASSERT_TRUE(tt::focus_window(display.get(), focus));
        const tt::ModalWatchdog watchdog;
        bool shown = false;
        tt::when_modal([&](juce::Component& menu) {
            shown = true;
            meanwhile();
            menu.exitModalState(int(choice));
        });
        open();
        EXPECT_TRUE(shown);
    }

    // The stand-alone console, shown.
    t_kivwindowcontroller* console()
    {
        kiv::app::kivwindowcontroller_showstandalone();
        drain_posts();
        return kiv::app::kivwindowcontroller_standalone();
    }

    // A patcher of one trigger box opened in a window, kept in `patcher`; its view, or null.
    t_patcherview* open_trigger_patcher()
    {
        const std::string file = folder.path() + "/trigger.kivpat";
        std::ofstream(file) << kiv::test::program_patcher(kiv::test::program_box("obj-1", "newobj", "t b", 20), "");
        t_jpatcher* p = nullptr;
        t_patcherview* view = nullptr;
        kiv::test::open_in_view(file, p, view);
        patcher = reinterpret_cast<object*>(p);
        return view;
    }

    // The search row's handler of a click screen's press.
    using Mousedown = void (*)(t_searchrow*, object*, object*, t_pt, t_atom_long);
    static Mousedown mousedown_of(t_searchrow* row)
    {
        return reinterpret_cast<Mousedown>(zgetfn(&row->ob, gensym("clickscreen_mousedown")));
    }

    tt::TestDisplay display;
    object* patcher = nullptr;
    kiv::test::TempFolder folder;
};

// The row's menu closes with an entry for its object after the console let go of the row, or
// after the box itself was freed: nothing is done with either.
TEST_F(ConsoleMenusWindow, TheRowMenuLeavesARowOrBoxThatWentWhileItWasOpen)
{
    const struct {
        const char* name;
        bool box_goes;
        long choice;
    } cases[] = {
        {"rows cleared, then Delete All Output By This Object", false, 5},
        {"rows cleared, then Show This Object", false, 1},
        {"box freed, then Copy All Output By This Object", true, 4},
    };
    const std::string file = folder.path() + "/menu.kivpat";
    std::ofstream(file) << kiv::test::program_patcher(
        kiv::test::program_box("obj-1", "newobj", "t b", 20) + "," +
            R"({"box": {"id": "obj-2", "kivclass": "kivviewerbox", "globalkivwindow": 0, "showcontextmenu": 1, "patching_rect": [100.0, 10.0, 300.0, 200.0]}})",
        "");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        t_jpatcher* p = nullptr;
        t_patcherview* view = nullptr;
        kiv::test::open_in_view(file, p, view);
        ASSERT_FALSE(HasFatalFailure());
        patcher = reinterpret_cast<object*>(p);
        object* trigger = nullptr;
        t_kivviewerbox* x = nullptr;
        for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
            object* o = jbox_get_object(b);
            if (object_classname(o) == gensym("kivviewerbox"))
                x = reinterpret_cast<t_kivviewerbox*>(o);
            else
                trigger = o;
        }
        ASSERT_NE(x, nullptr);
        ASSERT_NE(trigger, nullptr);
        kiv::app::kivwindow_poststring(x->data, trigger, 0, 7, "from trigger");
        drain_posts();
        ASSERT_EQ(x->model->rows().size(), 1u);
        Postrow* row = x->model->rows()[0];
        t_kivwindow* data = x->data;
        choose_after(
            *view->component, k.choice,
            [&] {
                if (k.box_goes) {
                    object_free(patcher);
                    patcher = nullptr;
                } else {
                    kiv::app::kivwindow_clear(data);
                }
            },
            [&] {
                object_method(x, gensym("contextmenu"), row, reinterpret_cast<void*>(t_atom_long{200}),
                              reinterpret_cast<void*>(t_atom_long{200}));
            });
        if (!k.box_goes)
            EXPECT_TRUE(x->model->rows().empty());
        if (patcher)
            object_free(patcher);
        patcher = nullptr;
    }
}

// A search row's criterion menu closes with a new criterion after the row was deleted (the
// console filtered to one object meanwhile): the row that took its place keeps its criterion.
TEST_F(ConsoleMenusWindow, TheCriterionMenuLeavesARowDeletedWhileItWasOpen)
{
    t_kivwindowcontroller* x = console();
    ASSERT_NE(x, nullptr);
    t_searchrow* row = kiv::app::kivwindowcontroller_addsearchrow(x);
    ASSERT_NE(row, nullptr);
    object* screen = jbox_get_object(row->boxes[kiv::app::kCriterionScreen]);
    Mousedown mousedown = mousedown_of(row);
    ASSERT_NE(mousedown, nullptr);
    // A patcher window in front holds the focus, which keeps the menu open.
    t_patcherview* view = open_trigger_patcher();
    ASSERT_FALSE(HasFatalFailure());
    juce::Component* component = view->component;
    choose_after(
        *component, 2, [&] { kiv::app::kivwindowcontroller_filter_helper(x, 3, x->patcher); },
        [&] { mousedown(row, screen, x->patcherview, t_pt{1, 1}, 0); });
    ASSERT_EQ(x->searchrows->size(), 1u);
    EXPECT_EQ(x->searchrows->front()->criterion, 3);
    EXPECT_EQ(x->busy, 0);
}

// A search row's value menu closes on an object that was freed while it was open: the row keeps
// the value it had.
TEST_F(ConsoleMenusWindow, TheValueMenuLeavesAnObjectFreedWhileItWasOpen)
{
    t_kivwindowcontroller* x = console();
    ASSERT_NE(x, nullptr);
    t_patcherview* view = open_trigger_patcher();
    ASSERT_FALSE(HasFatalFailure());
    object* trigger = jbox_get_object(jpatcher_get_firstobject(patcher));
    kiv::app::kivwindow_poststring(reinterpret_cast<t_kivwindow*>(kiv::app::kivwindow_global()), trigger, 0, 7,
                                   "from trigger");
    drain_posts();
    t_searchrow* row = kiv::app::kivwindowcontroller_addsearchrow(x);
    ASSERT_NE(row, nullptr);
    row->criterion = kiv::app::kObjectCriterion;
    ASSERT_EQ(kiv::app::searchrow_values(row, nullptr).size(), 1u);
    object* screen = jbox_get_object(row->boxes[kiv::app::kValueScreen]);
    Mousedown mousedown = mousedown_of(row);
    ASSERT_NE(mousedown, nullptr);
    choose_after(
        *view->component, 2,
        [&] {
            object_free(patcher);
            patcher = nullptr;
        },
        [&] { mousedown(row, screen, x->patcherview, t_pt{1, 1}, 0); });
    EXPECT_TRUE(kiv::app::searchrow_isany(row));
    EXPECT_EQ(x->busy, 0);
}

}  // namespace
