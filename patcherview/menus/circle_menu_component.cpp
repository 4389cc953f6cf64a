// The circle menu and inlet menu on screen: the circular button's look and zone, opening each
// menu for a box component, and the patcher component's entry to them.
#include "boxview/box_component.h"
#include "component/mouse_modifiers.h"
#include "component/patcher_component.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jhittest.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "menus/circle_menu.h"

namespace kiv::patcherview {
namespace {

// A nonzero result from jcolor_getcolor means the lookup failed, and the fallback is used. The
// call fills two colours, but just the first is turned into the result.
juce::Colour circle_colour(const char* name, juce::Colour fallback)
{
    t_jrgba on{}, off{};
    if (jcolor_getcolor(gensym(name), &on, &off) != 0)
        return fallback;
    return juce::Colour::fromFloatRGBA(static_cast<float>(on.red), static_cast<float>(on.green),
                                       static_cast<float>(on.blue), static_cast<float>(on.alpha));
}

// Plain function for the C-style item callback. The data pointer is the menu object that show()
// registered, so the callback must be cleared before that object goes out of scope.
void track_item(void* data, const char* text, long id, long enabled, long ticked, long separator)
{
    static_cast<PostCircularMenu*>(data)->track(text, id, enabled, ticked, separator);
}

t_pt screen_point(juce::Point<int> p)
{
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

}  // namespace

void PostCircularMenu::show(BoxComponent* box, PatcherComponent* patcherComponent)
{
    if (!box || !patcherComponent || !patcherComponent->getPatcherView())
        return;
    // Ending the edit below can run code that deletes the box component, so the pointer is held
    // weakly and tested again before it is used.
    juce::Component::SafePointer<BoxComponent> held(box);
    if (box->isEditing() && !box->doesDisplayPatcherView())
        box->endEdit();
    if (!held)
        return;
    patcherComponent->getSelectedBoxSet().selectOnly(box);
    PostCircularMenu menu(box->getObject(), reinterpret_cast<object*>(patcherComponent->getPatcherView()));
    if (!menu.makePopup())
        return;
    // The screen bounds are read before the popup opens, because a menu command or other code may
    // remove the box meanwhile. Nothing after the popup touches the box pointer.
    const juce::Rectangle<int> r = box->getScreenBounds();
    jpopupmenu_setitemcallback(&track_item, &menu);
    // The popup is anchored at the middle of the box's left edge: a box at x 100, y 50 with height
    // 20 gives (100, 60).
    const int result = jpopupmenu_popup_centered(menu.getPopup(), 0, screen_point({r.getX(), r.getCentreY()}));
    // The callback holds the address of the local menu object, so it is cleared as soon as the
    // popup returns and before finish() handles the result.
    jpopupmenu_setitemcallback(nullptr, nullptr);
    menu.finish(result);
}

void PostCircularMenu::showInletMenu(BoxComponent* box, object* view)
{
    if (!box || !view)
        return;
    PostCircularMenu menu(box->getObject(), view);
    if (!menu.makeInletPopup())
        return;
    const juce::Rectangle<int> r = box->getScreenBounds();
    const t_rect above{static_cast<double>(r.getX()), static_cast<double>(r.getY()), static_cast<double>(r.getWidth()),
                       static_cast<double>(r.getHeight())};
    // No item callback is installed here, unlike in show(). The whole box rectangle is passed so
    // that the popup can sit above it.
    const int result = jpopupmenu_popup_aboverect(menu.getPopup(), 0, above);
    menu.finish(result);
}

void PostCircularMenu::paintLogoCircle(juce::Graphics& g, float inset, float size, bool hover, bool pressed)
{
    g.setColour(circle_colour("patcher_circle_fill", juce::Colours::lightgrey));
    g.fillEllipse(inset, inset, size, size);
    juce::Colour mark = circle_colour("patcher_circle_outline", juce::Colours::darkgrey);
    if (hover || pressed)
        mark = mark.darker(0.7f);
    // The triangle points right. With inset 0 and size 20 its corners are (7, 5), (15, 10) and (7,
    // 15).
    juce::Path triangle;
    triangle.addTriangle(inset + 0.35f * size, inset + 0.25f * size, inset + 0.75f * size, inset + 0.5f * size,
                         inset + 0.35f * size, inset + 0.75f * size);
    g.setColour(mark);
    g.fillPath(triangle);
}

// The zone is a strip 6 units wide just inside the left margin. A tenth of the full height is cut
// off at both ends: with top 0, height 40 and margin m, y runs from m + 4 up to, but not
// including, 36 - m.
bool PostCircularMenu::buttonZoneContains(double left, double top, double height, double x, double y)
{
    if (height < 8)
        return false;
    const double m = BoxComponent::getMargin();
    return x >= left + m && x < left + m + 6 && y >= top + m + 0.1 * height && y < top + height - m - 0.1 * height;
}

bool PostCircularMenu::isPointOverButton(BoxComponent* box, const juce::MouseEvent& e)
{
    if (!box)
        return false;
    double left = 0, top = 0, width = 0, height = 0;
    box->getBoundsCanvasRelative(left, top, width, height);
    // boxPoint is relative to the box's rectangle, which sits one margin inside the view.
    const juce::Point<double> p = box->boxPoint(e);
    const double m = BoxComponent::getMargin();
    return buttonZoneContains(left, top, height, left + m + p.x, top + m + p.y);
}

void show_circle_menu_for(PatcherComponent& pc, BoxComponent* box)
{
    PostCircularMenu::show(box, &pc);
}

bool circle_button_applies(PatcherComponent& pc, const juce::MouseEvent& event, BoxComponent* box, long part)
{
    if (pc.getLocked() || pc.getPresentation() || !box)
        return false;
    if (part != HitTestFrame && part != HitTestContent)
        return false;
    const juce::ModifierKeys mods = full_modifiers(event);
    if (mods.isShiftDown() || option_down(mods) || command_down(mods))
        return false;
    object* b = box->getObject();
    const bool wraps = jbox_get_object(b) != b;
    // A box that is its own object qualifies when its "dragtarget" method returns nonzero. The
    // method is looked up first, so a class without it is not sent the message.
    if (!wraps && !(zgetfn(b, gensym("dragtarget")) && object_method(b, gensym("dragtarget"))))
        return false;
    if (object_classname(b) == gensym("newobj") && pc.getCurrentEditBox() == box)
        return false;
    return pc.getSelectedBoxSet().getNumSelected() <= 1 && PostCircularMenu::isPointOverButton(box, event);
}

// The result says that the click fell on the button, so the caller can treat it as used. The menu
// has already closed, and its chosen command has been handled, by the time this returns.
bool circle_button_clicked(PatcherComponent& pc, const juce::MouseEvent& event, BoxComponent* box, long part)
{
    if (!circle_button_applies(pc, event, box, part))
        return false;
    show_circle_menu_for(pc, box);
    return true;
}

}  // namespace kiv::patcherview
