// The pointer's position and the cursor over boxes and canvases.
#include <cmath>

#include "kiv/jaccess.h"
#include "kiv/jbridges.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/juce_bridges.h"

namespace {

// Nothing when the view cannot place its canvas on the screen.
void move_to_canvas_point(object* patcherview, double x, double y)
{
    static symbol* const s_canvastoscreen = gensym("canvastoscreen");
    // Asks first whether the view has the method, because the zeros below would otherwise be taken
    // as a real position.
    if (zgetfn(patcherview, s_canvastoscreen) == nullptr)
        return;
    t_atom_long sx = 0;
    t_atom_long sy = 0;
    patcherview_canvas_to_screen(patcherview, x, y, &sx, &sy);
    jmouse_setposition_global(static_cast<int>(sx), static_cast<int>(sy));
}

juce::Component* box_component(object* patcherview, object* box)
{
    // The view reports the component through this pointer; starting from null makes an unanswered
    // call read as no component.
    juce::Component* c = nullptr;
    object_method(patcherview, gensym("boxcomponent"), box, &c);
    return c;
}

// Chooses where the cursor goes. A box with a view changes that box in that view, a box alone
// changes it in each view of its patcher, and a view alone changes the canvas. With neither,
// nothing happens.
void set_cursor(object* patcherview, object* box, const juce::MouseCursor& cursor)
{
    if (box != nullptr) {
        if (patcherview != nullptr) {
            if (juce::Component* c = box_component(patcherview, box))
                c->setMouseCursor(cursor);
            // Returns even when the view has no component for the box, so the cursor doesn't
            // spread to other views.
            return;
        }
        for (object* v = jpatcher_get_firstview(jbox_get_patcher(box)); v != nullptr; v = patcherview_get_nextview(v))
            if (juce::Component* c = box_component(v, box))
                c->setMouseCursor(cursor);
        return;
    }
    if (patcherview == nullptr)
        return;
    juce::Component* canvas = nullptr;
    object_method(patcherview, gensym("patchercontentcomponent"), &canvas);
    if (canvas != nullptr) {
        canvas->setMouseCursor(cursor);
        // Shows the new cursor at once instead of at the next pointer movement.
        canvas->updateMouseCursor();
    }
}

}  // namespace

namespace kiv::toolkit {

// Kernel numbers sit one below the toolkit's, so 0 gives NoCursor and 1 gives NormalCursor.
// ParentCursor, the toolkit's 0, can't be reached from here.
juce::MouseCursor::StandardCursorType standard_cursor_for(long cursor)
{
    constexpr unsigned long kLast = juce::MouseCursor::BottomRightCornerResizeCursor - 1;
    // The unsigned cast turns negative numbers into huge ones, so one comparison catches both ends
    // of the range.
    if (static_cast<unsigned long>(cursor) > kLast)
        return juce::MouseCursor::NormalCursor;
    return static_cast<juce::MouseCursor::StandardCursorType>(cursor + 1);
}

}  // namespace kiv::toolkit

// Rounds the pointer's screen position to whole pixels. Either pointer may be null when only one
// coordinate is wanted.
void jmouse_getposition_global(int* x, int* y)
{
    const auto p = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    if (x != nullptr)
        *x = p.x;
    if (y != nullptr)
        *y = p.y;
}

void jmouse_setposition_global(int x, int y)
{
    juce::Desktop::setMousePosition({x, y});
}

void jmouse_setposition_view(object* patcherview, double x, double y)
{
    if (patcherview != nullptr)
        move_to_canvas_point(patcherview, x, y);
}

void jmouse_setposition_box(object* patcherview, object* box, double x, double y)
{
    if (patcherview == nullptr)
        return;
    t_rect r{};
    // A nonzero result means there is no usable rectangle for this box in this view, so the
    // pointer stays put.
    if (jbox_get_rect_for_view(box, patcherview, &r) != 0)
        return;
    // The coordinates are relative to the box's top left: (5, 6) in a box at (100, 40) aims for
    // canvas point (105, 46).
    move_to_canvas_point(patcherview, r.x + x, r.y + y);
}

void jmouse_setcursor(object* patcherview, object* box, long cursor)
{
    set_cursor(patcherview, box, juce::MouseCursor(kiv::toolkit::standard_cursor_for(cursor)));
}

// Makes the cursor from the surface's image, with the hot spot measured in that image. A null
// surface leaves the present cursor alone.
void jmouse_setcursor_surface(object* patcherview, object* box, t_jsurface* surface, int xhot, int yhot)
{
    if (surface == nullptr)
        return;
    set_cursor(patcherview, box, juce::MouseCursor(jgraphics_image_from_surface(surface), xhot, yhot));
}

namespace {

// Translates a toolkit component into a kernel object for jmouse_getobject; while null, that call
// finds nothing.
t_jmouse_objectresolver s_objectresolver = nullptr;

}  // namespace

// Returns the resolver it replaces, so a caller can put it back later. Passing null turns the
// lookup off.
extern "C" t_jmouse_objectresolver jmouse_setobjectresolver(t_jmouse_objectresolver resolver)
{
    const t_jmouse_objectresolver previous = s_objectresolver;
    s_objectresolver = resolver;
    return previous;
}

extern "C" object* jmouse_getobject(void)
{
    if (!s_objectresolver)
        return nullptr;
    auto& desktop = juce::Desktop::getInstance();
    juce::Component* c = desktop.findComponentAt(desktop.getMousePosition());
    // The pointer may be over no component of this program; the resolver is then not called.
    return c ? s_objectresolver(c) : nullptr;
}
