// Moving, sizing and snapping boxes in an editor of 400 by 300 pixels, with a stand-in for the
// patcher's controller that journals the transactions and undo records it is given.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../component/component_fixture.h"
#include "boxview/box_component.h"
#include "component/component_listeners.h"
#include "gestures/editing_gestures.h"
#include "kiv/jaccess.h"

namespace kiv::test {

using kiv::patcherview::BoxComponent;
using kiv::patcherview::EditingGestures;
using kiv::patcherview::SizingPatcherComponentListener;

inline std::vector<std::string>& moves_journal()
{
    static std::vector<std::string> lines;
    return lines;
}

// The object header comes first so that a pointer to this struct can serve as an object*. It holds
// no state of its own; what the handlers receive goes to the journal.
struct tmovectl {
    object ob;
};

inline void tmovectl_begin(tmovectl*, const char* name) { moves_journal().push_back(std::string("begin ") + name); }
// Logs the key itself, not a translated text, with the same prefix as the plain form: sizing a box
// gives "begin sizebox".
inline void tmovectl_begin_localized(tmovectl*, symbol* key) { moves_journal().push_back(std::string("begin ") + key->name); }
inline void tmovectl_end(tmovectl*) { moves_journal().push_back("end"); }
// Nothing is undone here, so after a cancel the boxes stay where the drag left them; a test can
// check the journal line but not restored positions.
inline void tmovectl_cancel(tmovectl*, char runundo) { moves_journal().push_back("cancel " + std::to_string(int(runundo))); }
inline t_kiv_err tmovectl_finish(tmovectl*, object*, symbol* which, t_rect* start, double fontsize)
{
    char text[160];
    // %g drops trailing zeros, so a start of 40, 40, 60, 22 with font size 0 reads "record
    // patching_rect 40 40 60 22 0". The box itself is not written.
    std::snprintf(text, sizeof text, "record %s %g %g %g %g %g", which->name, start->x, start->y, start->width,
                  start->height, fontsize);
    moves_journal().push_back(text);
    return 0;
}
inline t_kiv_err tmovectl_movelines(tmovectl*, t_atom_long first, t_atom_long count, atom*, double dx, double dy)
{
    char text[120];
    std::snprintf(text, sizeof text, "movelines %d %d %g %g", int(first), int(count), dx, dy);
    moves_journal().push_back(text);
    return 0;
}

inline object* make_move_controller()
{
    using kiv::objects::as_method;
    // Classes outlast a test, so the class is built on the first call and found by name
    // afterwards; each call still allocates a new controller.
    kivclass* c = class_findbyname(sym("nobox"), sym("tmovectl"));
    if (!c) {
        c = class_new("tmovectl", nullptr, nullptr, sizeof(tmovectl), nullptr, 0);
        // atomtype_cant passes the C arguments through unchecked, so a handler's parameters must
        // match what the caller of that message sends.
        class_addmethod(c, as_method(&tmovectl_begin), "begintransaction", atomtype_cant, 0);
        class_addmethod(c, as_method(&tmovectl_begin_localized), "begintransaction_localized", atomtype_cant, 0);
        class_addmethod(c, as_method(&tmovectl_end), "endtransaction", atomtype_cant, 0);
        class_addmethod(c, as_method(&tmovectl_cancel), "canceltransaction", atomtype_cant, 0);
        class_addmethod(c, as_method(&tmovectl_finish), "finishmoveorsizebox", atomtype_cant, 0);
        class_addmethod(c, as_method(&tmovectl_movelines), "movelines", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    return static_cast<object*>(object_alloc(c));
}

// A box that refuses to be narrower than 40 units.
inline t_atom_long tmin_oksize(tbox*, t_rect* r, symbol*)
{
    // Changes the proposed width in place and leaves x alone. Dragging the left edge of a 60 wide
    // box at 40 by 50 proposes x 90, width 10; the width becomes 40, and the right edge stays at
    // 100 only if the caller sets x to 60.
    if (r->width < 40)
        r->width = 40;
    return 1;
}

class GestureTest : public ComponentTest {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below use the patcher and view it makes.
        ComponentTest::SetUp();
        moves_journal().clear();
        if (!class_findbyname(sym("box"), sym("tmin"))) {
            kivclass* k = tbox_class("tmin");
            class_addmethod(k, kiv::objects::as_method(&tmin_oksize), "oksize", atomtype_cant, 0);
        }
        ASSERT_EQ(p->controller, nullptr);
        p->controller = make_move_controller();
        // The modifiers are global to the toolkit; a Shift left over from another test would lock
        // drags to one axis.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        setLocked(false);
    }
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        ComponentTest::TearDown();
    }

    void setLocked(bool locked)
    {
        object_attr_setlong(view, sym("locked"), locked ? 1 : 0);
        pump();
    }
    EditingGestures& g() { return dynamic_cast<EditingGestures&>(c->gestures()); }
    SizingPatcherComponentListener& sizing()
    {
        // Depends on the order of registration: the sizing listener must be the second one, or the
        // cast throws std::bad_cast.
        return dynamic_cast<SizingPatcherComponentListener&>(*c->getListeners()[1]);
    }
    tbox* boxAt(double x, double y, double w = 60, double h = 22, const char* cls = "tbox")
    {
        Spec s;
        s.x = x, s.y = y, s.w = w, s.h = h, s.cls = cls;
        tbox* b = box(s);
        // Lets pending notifications run, so that viewOf can find the new box's view straight
        // away.
        pump();
        return b;
    }
    t_rect rectOf(tbox* b)
    {
        t_rect r{};
        jbox_get_rect_for_sym(reinterpret_cast<object*>(b), sym("patching_rect"), &r);
        return r;
    }
    BoxComponent* viewOf(tbox* b) { return c->boxComponentFromBox(reinterpret_cast<object*>(b)); }
    void select(std::vector<tbox*> boxes)
    {
        std::vector<object*> list;
        for (tbox* b : boxes)
            list.push_back(reinterpret_cast<object*>(b));
        c->setSelectedBoxes(list);
    }
    // A mouse drag of the selection by the canvas distance, pressed on the box.
    void drag(tbox* pressed, double dx, double dy)
    {
        // The pressed box is set before the gesture begins and cleared after it ends. The distance
        // given to moveBoxes counts from the start of the drag, not from the previous step.
        c->mouseDownComponent = viewOf(pressed);
        g().beginMoveSelectedBoxes(*c);
        g().moveBoxes(*c, dx, dy);
        g().endMoveBoxes(*c, false);
        c->mouseDownComponent = nullptr;
    }
    // The mode picks the dragged side or corner: in these tests 3 is the right edge, 4 the bottom
    // right corner and 7 the left edge. The box becomes the whole selection.
    void size(tbox* b, long mode, double dx, double dy, bool shift = false)
    {
        select({b});
        juce::ModifierKeys::currentModifiers =
            shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        c->mouseDownComponent = viewOf(b);
        g().beginSizeSelectedBoxes(*c, mode);
        g().sizeBoxes(*c, dx, dy);
        // Listeners hear of the end before the active flag and mode are reset, and endSizeBoxes
        // runs after both. Shift stays down until then.
        c->notifyListeners(&kiv::patcherview::PatcherComponentListener::sizeBoxEnd);
        c->sizingBoxesActive = false;
        c->sizingMode = 9;
        g().endSizeBoxes(*c);
        c->mouseDownComponent = nullptr;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void snapping(bool objects, bool grid = false)
    {
        // Both settings are written on each call, so snapping(true) also turns the grid off.
        view->snaptoobjects = objects ? 1 : 0;
        view->gridsnap = grid ? 1 : 0;
    }
};

}  // namespace kiv::test
