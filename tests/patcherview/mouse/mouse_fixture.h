// The mouse on a view's editor: a box class that records the mouse messages it gets, an editor
// shown in a window at a fixed place, real pointer input through XTest, and events made by hand
// for what the display cannot send (other sources, click counts).
#pragma once

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../component/component_fixture.h"
#include "boxview/box_component.h"
#include "kiv/jhittest.h"
#include "kiv/jpointerevent.h"
#include "kiv/patcherview_neighbours.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"

namespace kiv::test {

using kiv::patcherview::BoxComponent;

struct MouseCall {
    std::string selector;
    double x, y;
    t_atom_long modifiers;
};


inline std::vector<MouseCall>& mouse_calls()
{
    static std::vector<MouseCall> calls;
    return calls;
}
inline t_atom_long& context_menu_answer()
{
    static t_atom_long answer = 0;
    return answer;
}
inline t_atom_long& wants_unlocked_answer()
{
    static t_atom_long answer = 0;
    return answer;
}
inline std::vector<t_pointerevent>& pointer_events()
{
    static std::vector<t_pointerevent> events;
    return events;
}

template <const char* Name>
t_atom_long tmouse_record(tbox*, object*, t_pt pt, t_atom_long modifiers)
{
    mouse_calls().push_back({Name, pt.x, pt.y, modifiers});
    return std::string(Name) == "boxcontextmenu"             ? context_menu_answer()
           : std::string(Name) == "wantsunlockedinteraction" ? wants_unlocked_answer()
                                                              : 0;
}

inline void tmouse_pointer(tbox*, object*, t_pointerevent* e)
{
    pointer_events().push_back(*e);
}

inline constexpr char kDown[] = "mousedown", kDrag[] = "mousedrag", kUp[] = "mouseup", kDelta[] = "mousedragdelta",
                      kMenu[] = "boxcontextmenu", kWants[] = "wantsunlockedinteraction";

// "tmouse" records plain mouse messages; "tmouse_mt" is multitouch and records pointer events.
inline void register_tmouse()
{
    using kiv::objects::as_method;
    if (class_findbyname(sym("box"), sym("tmouse")))
        return;
    for (const char* name : {"tmouse", "tmouse_mt"}) {
        kivclass* c = class_new(name, as_method(&tbox_new), as_method(&tbox_free), sizeof(tbox), nullptr,
                                atomtype_gimme, 0);
        jbox_initclass(c, JBOX_DRAWFIRSTIN | JBOX_COLOR);
        class_addmethod(c, as_method(&tmouse_record<kDown>), kDown, atomtype_cant, 0);
        class_addmethod(c, as_method(&tmouse_record<kDrag>), kDrag, atomtype_cant, 0);
        class_addmethod(c, as_method(&tmouse_record<kUp>), kUp, atomtype_cant, 0);
        class_addmethod(c, as_method(&tmouse_record<kDelta>), kDelta, atomtype_cant, 0);
        class_addmethod(c, as_method(&tmouse_record<kMenu>), kMenu, atomtype_cant, 0);
        class_addmethod(c, as_method(&tmouse_record<kWants>), kWants, atomtype_cant, 0);
        class_addmethod(c, as_method(&tmouse_pointer), "mt_mousedown", atomtype_cant, 0);
        class_addmethod(c, as_method(&tmouse_pointer), "mt_mouseup", atomtype_cant, 0);
        if (std::string(name) == "tmouse_mt")
            class_set_multitouch(c);
        class_register(sym("box"), c);
    }
    if (!class_findbyname(sym("box"), sym("newobj")))
        tbox_class("newobj");
}

inline std::map<std::string, t_atom_long>& preferences()
{
    static std::map<std::string, t_atom_long> values;
    return values;
}

class MouseTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        register_tmouse();
        mouse_calls().clear();
        pointer_events().clear();
        context_menu_answer() = wants_unlocked_answer() = 0;
        preferences().clear();
        kiv::patcherview::neighbours().preference_long = [](const char* name) {
            auto it = preferences().find(name);
            return it == preferences().end() ? t_atom_long(0) : it->second;
        };
        setLocked(false);
    }
    void TearDown() override
    {
        if (window)
            window->removeMouseListener(&handled);
        if (display)
            for (unsigned int button : {1u, 3u})
                toolkit::test::set_button(display.get(), button, false);
        kiv::patcherview::neighbours().preference_long = nullptr;
        ComponentTest::TearDown();
    }

    tbox* mouseBox(double x, double y, const char* cls = "tmouse")
    {
        Spec s;
        s.x = x, s.y = y, s.w = 60, s.h = 22, s.cls = cls;
        tbox* b = box(s);
        pump();
        return b;
    }
    BoxComponent* viewOf(tbox* b) { return c->boxComponentFromBox(reinterpret_cast<object*>(b)); }
    void setLocked(bool locked)
    {
        object_attr_setlong(view, sym("locked"), locked ? 1 : 0);
        pump();
    }
    std::vector<object*> selected() { return c->getSelectedBoxes(); }

    // The editor in a window at (200, 150) of the display, mapped and painted.
    bool showOnScreen()
    {
        display = toolkit::test::open_test_display();
        if (!display)
            return false;
        window = std::make_unique<juce::Component>();
        window->setBounds(200, 150, 400, 300);
        window->addAndMakeVisible(c);
        window->addToDesktop(0);
        window->setVisible(true);
        const auto xw = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(window->getWindowHandle()));
        if (!toolkit::test::run_until_viewable(display.get(), xw) || !toolkit::test::settle_window(*window))
            return false;
        window->addMouseListener(&handled, true);
        return true;
    }
    // Moves the real pointer to a canvas point and runs the loop until the editor has seen a move.
    void pointerTo(double x, double y)
    {
        const juce::Point<int> s = c->canvasToScreen(x, y);
        const bool moves = pointerOnScreen() != s;
        const int before = handled.moves;
        toolkit::test::warp_pointer(display.get(), s.x, s.y);
        if (moves) {
            EXPECT_TRUE(toolkit::test::run_until([&] { return handled.moves > before; })) << s.toString();
        }
    }
    // A button of the mouse; the wheel's (4 and up) are seen as wheel moves.
    void button(bool down, unsigned int which = 1)
    {
        toolkit::test::set_button(display.get(), which, down);
        if (which <= 3) {
            EXPECT_TRUE(toolkit::test::run_until_button(down));
        }
    }
    // A modifier key (Shift, Option or Command), with the pointer over the window: the key goes
    // where the pointer is. Runs the loop until the toolkit has handled it.
    void key(KeySym k, bool down)
    {
        toolkit::test::set_key(display.get(), k, down);
        const auto held = [k] {
            const juce::ModifierKeys m = juce::ModifierKeys::currentModifiers;
            return k == XK_Shift_L ? m.isShiftDown() : k == XK_Alt_L ? m.isAltDown() : m.isCtrlDown();
        };
        EXPECT_TRUE(toolkit::test::run_until([&] { return held() == down; })) << "key " << k;
    }
    juce::Point<int> pointerOnScreen()
    {
        ::Window root, child;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(display.get(), DefaultRootWindow(display.get()), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return {rx, ry};
    }
    std::vector<std::string> selectors()
    {
        std::vector<std::string> out;
        for (const auto& call : mouse_calls())
            out.push_back(call.selector);
        return out;
    }

    // A mouse event of the main source on the component, at a point of it.
    static juce::MouseEvent eventOn(juce::Component* on, juce::Point<int> at, juce::ModifierKeys mods = {},
                                    int clicks = 1, std::optional<juce::Point<int>> pressedAt = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                juce::MouseInputSource::defaultTiltY, on, on, now, pressedAt.value_or(at).toFloat(),
                                now, clicks, false);
    }

    toolkit::test::TestDisplay display;
    // Counts the moves, drags and releases the toolkit has handled over the window.
    struct HandledMoves : juce::MouseListener {
        void mouseMove(const juce::MouseEvent&) override { ++moves; }
        void mouseDrag(const juce::MouseEvent&) override { ++moves; }
        void mouseUp(const juce::MouseEvent&) override { ++ups; }
        int moves = 0;
        int ups = 0;
    } handled;
};

}  // namespace kiv::test
