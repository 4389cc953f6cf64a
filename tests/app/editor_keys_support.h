// A patcher opened through the program's start-up in a window on the display, with its editor
// focused for real keys: the boxes and cords of a small patch named by their ids.
#pragma once

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fstream>
#include <string>
#include <vector>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
#include "input_support.h"
// Xlib names an event type KeyPress.
#undef KeyPress

namespace kiv::test {

namespace tt = kiv::toolkit::test;

// Gives one entry of the "boxes" array, 60 by 22 at x, y. The text goes in as it is, so quotes and
// backslashes in it must already be escaped for JSON.
inline std::string patch_box(const std::string& id, const std::string& text, int x, int y)
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": ")" + text + R"(", "patching_rect": [)" +
           std::to_string(x) + ", " + std::to_string(y) + ", 60, 22]}}";
}

// extra is placed right after the destination array, so when it is not empty it must start with
// its own comma, as in , "hidden": 1.
inline std::string patch_cord(const std::string& from, int outlet, const std::string& to, int inlet,
                              const std::string& extra = "")
{
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" + to +
           R"(", )" + std::to_string(inlet) + "]" + extra + "}}";
}

inline std::string patch_file(const std::vector<std::string>& boxes, const std::vector<std::string>& cords)
{
    // Puts commas between the entries only; an empty list gives an empty string and so a valid
    // empty array.
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& e : v)
            s += (s.empty() ? "" : ",") + e;
        return s;
    };
    return R"({"patcher": {"fileversion": 1, "classnamespace": "box", "rect": [40, 40, 520, 420], "boxes": [)" +
           join(boxes) + R"(], "lines": [)" + join(cords) + "]}}";
}

// Starts the program's layers for each test and stops them afterwards. A test calls open first,
// then sends keys with press and reads the outcome through cords, boxIds or topUndo; those helpers
// need an open patch.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        display = tt::open_test_display();
        ASSERT_TRUE(display);
    }
    void TearDown() override
    {
        // The display is missing when SetUp failed before opening it. Input is released first, so
        // that no key stays down on the display for the next test.
        if (display)
            release_input(display.get());
        // The patcher has to be freed while the layers that made it are still running.
        close();
        kiv::app::stop_layers();
    }

    // Opens the patch unlocked with its canvas focused and the pointer parked in a corner.
    void open(const std::string& text)
    {
        // Lets a test open one patch after another; with none open this does little more than run
        // the queues.
        close();
        // The counter gives each patch a file of its own: keys1.kivpat, keys2.kivpat and so on.
        const std::string file = folder.path() + "/keys" + std::to_string(++files) + ".kivpat";
        // The unnamed stream is destroyed at the end of this statement, which writes out and
        // closes the file before it is opened below.
        std::ofstream(file) << text;
        // A failed assertion in there leaves only that function, hence the check that follows
        // before view is used.
        open_in_view(file, patcher, view);
        if (::testing::Test::HasFatalFailure())
            return;
        pump();
        c = view->component;
        // The screen position and the keyboard focus used below need a component that is really
        // showing.
        ASSERT_TRUE(tt::run_until([&] { return c->isShowing(); }));
        object_attr_setlong(view, gensym("locked"), 0);
        const auto corner = c->getScreenBounds().getBottomRight() - juce::Point<int>(8, 8);
        ASSERT_TRUE(pointer_to(display.get(), corner));
        focus();
    }
    void focus()
    {
        // The window comes to the front first, since a component can hold the keyboard only in the
        // active window. The false below asks for the canvas itself, not one of its children.
        c->getTopLevelComponent()->toFront(true);
        c->getCanvas().grabKeyboardFocus();
        ASSERT_TRUE(tt::run_until([&] { return c->getCanvas().hasKeyboardFocus(false); }));
    }
    void close()
    {
        if (patcher)
            object_free(patcher);
        // view and c belong to the opened patcher and are not freed here; all three are cleared
        // before pump runs so that nothing stale is left behind.
        patcher = nullptr;
        view = nullptr;
        c = nullptr;
        pump();
    }
    // Runs the kernel's queues, then the loop until what was posted meanwhile has been handled.
    static void pump()
    {
        sched_dequeue();
        sysqelem_dequeue();
        run_pending_messages();
    }

    // Presses and releases the key with the modifier keys held.
    void press(KeySym key, std::initializer_list<KeySym> held = {})
    {
        // Modifiers go down before the key and come up after it has been handled, as on a real
        // keyboard. With Control held the order is Control down, key down, key up, handling,
        // Control up.
        for (KeySym m : held)
            tt::set_key(display.get(), m, true);
        tt::set_key(display.get(), key, true);
        tt::set_key(display.get(), key, false);
        // The modifiers stay down while the key is handled: some keys read them then.
        ASSERT_TRUE(handle_sent_events(display.get()));
        pump();
        for (KeySym m : held)
            tt::set_key(display.get(), m, false);
        ASSERT_TRUE(handle_sent_events(display.get()));
        pump();
    }

    // Ids are compared as symbols: gensym gives the same pointer for the same text. Returns null
    // when no box has the id.
    object* box(const char* id) const
    {
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
            if (jbox_get_id(b) == gensym(id))
                return b;
        return nullptr;
    }
    void select(std::initializer_list<const char*> ids)
    {
        std::vector<object*> boxes;
        // An id that names no box would put a null into the selection, so the ids given must exist
        // in the patch.
        for (const char* id : ids)
            boxes.push_back(box(id));
        c->setSelectedBoxes(boxes);
    }
    // Returns the first cord matching both ends, or null, which lets a test check that a cord is
    // gone.
    object* cord(const char* from, int outlet, const char* to, int inlet) const
    {
        for (object* l = jpatcher_get_firstline(reinterpret_cast<object*>(patcher)); l; l = jpatchline_get_nextline(l))
            if (jpatchline_get_box1(l) == box(from) && jpatchline_get_outletnum(l) == outlet &&
                jpatchline_get_box2(l) == box(to) && jpatchline_get_inletnum(l) == inlet)
                return l;
        return nullptr;
    }
    // Every cord as "from:outlet>to:inlet", in the patcher's order.
    std::vector<std::string> cords() const
    {
        std::vector<std::string> out;
        // A cord from outlet 0 of box a to inlet 1 of box b reads "a:0>b:1".
        for (object* l = jpatcher_get_firstline(reinterpret_cast<object*>(patcher)); l; l = jpatchline_get_nextline(l))
            out.push_back(std::string(jbox_get_id(jpatchline_get_box1(l))->name) + ":" +
                          std::to_string(jpatchline_get_outletnum(l)) + ">" + jbox_get_id(jpatchline_get_box2(l))->name +
                          ":" + std::to_string(jpatchline_get_inletnum(l)));
        return out;
    }
    std::vector<std::string> boxIds() const
    {
        std::vector<std::string> out;
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
            out.push_back(jbox_get_id(b)->name);
        return out;
    }
    t_jpatchercontroller* controller() const
    {
        return reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(patcher)));
    }
    std::string topUndo() const
    {
        const char* name = jpatchercontroller_topundoname(controller());
        // With no name to report the result is an empty string, as a std::string must not be built
        // from null.
        return name ? name : "";
    }
    void undo()
    {
        // The 1 selects undo. Running the queues afterwards lets a test check the patch straight
        // away.
        jpatchercontroller_undo_or_redo(controller(), 1);
        pump();
    }

    TempFolder folder;
    tt::TestDisplay display;
    int files = 0;
    // Owned by the fixture and freed in close; view and c are valid only as long as it is.
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    kiv::patcherview::PatcherComponent* c = nullptr;
};

}  // namespace kiv::test
