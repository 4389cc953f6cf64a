/*
 * Shows a tour stop as a layer over the tour window's frame. The constructor takes the stop's
 * patcher component and the guide from the held view; setOwnerView then puts the layer into the
 * frame, sizes it and starts a slide whose side depends on the guide's direction. Painting leaves
 * holes at the guide's mask rectangles, and a press is matched against those same rectangles
 * before it goes to a toolbar control or to the mask's box. The guide may be null, so the paths
 * that use it test it first.
 */
#include "tours/tour_holder_component.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "frame/patcher_frame_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jrgba.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"
#include "shell/kiv_application.h"
#include "toolbar/toolbar_control.h"
#include "toolbar/toolbar_item.h"

namespace kiv::app::tours {
namespace {

// The object answers by writing into the pointer it is given. A null object, or one without the
// method, leaves the result null, so callers have one case to test.
juce::Component* asked_component(object* o, const char* message)
{
    void* out = nullptr;
    if (o && zgetfn(o, gensym(message)))
        object_method(o, gensym(message), &out);
    return static_cast<juce::Component*>(out);
}

juce::ComponentAnimator& tour_animator()
{
    return juce::Desktop::getInstance().getAnimator();
}

// One pixel wide, the start or end shape of a slide: for x 0 and width 800 the right strip is at
// 799, the left one at 0.
juce::Rectangle<int> strip_at(juce::Rectangle<int> b, bool rightEdge)
{
    return {rightEdge ? b.getRight() - 1 : b.getX(), b.getY(), 1, b.getHeight()};
}

juce::Colour colour_of(const t_jrgba& c)
{
    return juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

}  // namespace

TourHolderComponent::TourHolderComponent(object* view) : heldView(view)
{
    setOpaque(false);
    patcherComponent = asked_component(view, "patchercomponent");
    void* p = nullptr;
    // A failed lookup leaves the guide null; paint and mouseDown then return at once.
    if (view && object_obex_lookup(view, gensym("#P"), &p) == 0 && p)
        guide = tourguide_of_patcher(static_cast<object*>(p));
    if (auto* pc = patcherComponent.getComponent()) {
        addAndMakeVisible(pc);
    }
}

TourHolderComponent::~TourHolderComponent()
{
    // The animator belongs to the desktop and outlives this component, so a running slide is
    // stopped here. False leaves the bounds where they are instead of jumping to the end.
    tour_animator().cancelAnimation(this, false);
    if (auto* pc = patcherComponent.getComponent())
        removeChildComponent(pc);
}

juce::Rectangle<int> TourHolderComponent::boundsInFrame() const
{
    auto* frame = dynamic_cast<PatcherFrameComponent*>(asked_component(ownerView, "getframecomponent"));
    if (!frame)
        return {};
    auto b = frame->getLocalBounds();
    // A frame of 1000 with a drawer of 250 leaves 750; a drawer wider than the frame gives 0, not
    // a negative width.
    return b.withWidth(std::max(0, b.getWidth() - frame->getDrawerWidth()));
}

void TourHolderComponent::setOwnerView(object* view)
{
    if (!view)
        return;
    // Set before the calls below, since boundsInFrame, centredPatcherRect and animateVisible read
    // it. The child is added hidden, so nothing shows before the slide's first strip is in place.
    ownerView = view;
    if (auto* frame = asked_component(view, "getframecomponent"))
        frame->addChildComponent(this);
    setBounds(boundsInFrame());
    object_method(view, gensym("makefrontmost"));
    if (heldView)
        patcherview_set_visible(heldView, 1);
    patcherRect = centredPatcherRect();
    animateVisible();
}

juce::Rectangle<int> TourHolderComponent::centredPatcherRect() const
{
    auto* pc = patcherComponent.getComponent();
    if (!pc)
        return {};
    // Worked out from the final area, not the strip of a running slide, and in the holder's own
    // coordinates: a 400 by 300 patcher in an 800 by 600 area lands at 200, 150.
    const auto area = ownerView ? boundsInFrame() : getBounds();
    return pc->getLocalBounds().withCentre(area.withZeroOrigin().getCentre());
}

void TourHolderComponent::resized()
{
    if (auto* pc = patcherComponent.getComponent())
        pc->setCentrePosition(getLocalBounds().getCentre());
}

void TourHolderComponent::paint(juce::Graphics& g)
{
    if (!guide)
        return;
    juce::RectangleList<int> area(getLocalBounds());
    for (t_atom_long i = 0; guide->maskrects && i < linklist_getsize(guide->maskrects); ++i)
        if (auto* r = static_cast<t_tourrect*>(linklist_getindex(guide->maskrects, i))) {
            // Rounded outwards so that partly covered pixels belong to the hole: x 10.4 with width
            // 20.2 runs from 10 to 31.
            const int x0 = int(std::floor(r->x)), y0 = int(std::floor(r->y));
            const int x1 = int(std::ceil(r->x + r->width)), y1 = int(std::ceil(r->y + r->height));
            area.subtract(juce::Rectangle<int>(x0, y0, x1 - x0, y1 - y0));
        }
    g.reduceClipRegion(area);
    g.fillAll(colour_of(guide->overlaycolor));
}

void TourHolderComponent::animateVisible()
{
    // The whole frame, also when a slide that has begun is started again.
    const auto full = ownerView ? boundsInFrame() : getBounds();
    // The guide's direction is the old stop index minus the new one. Going from 1 to 2 gives -1,
    // so the stop grows in from the right edge; 0 shows it without a slide.
    const long d = guide ? guide->direction : 0;
    if (d == 0) {
        setVisible(true);
        return;
    }
    setBounds(strip_at(full, d < 0));
    setVisible(true);
    tour_animator().animateComponent(this, full, 1.0f, slideTime, false, 3.0, 0.0);
}

void TourHolderComponent::animateInvisible()
{
    if (!guide || guide->freeing) {
        setVisible(false);
        return;
    }
    // The side is the opposite of the one in animateVisible: at -1 the stop shrinks towards the
    // left edge.
    tour_animator().animateComponent(this, strip_at(getBounds(), guide->direction > 0), 1.0f, slideTime, true, 3.0,
                                     0.0);
}

bool TourHolderComponent::isToolbarControl(juce::Component* c)
{
    if (dynamic_cast<kiv::controls::toolbar::ToolbarControlComponent*>(c))
        return true;
    auto* item = dynamic_cast<PatcherToolbarItemComponent*>(c);
    return item && item->getItem() && item->getItem()->name && jmenu_lookup(item->getItem()->name);
}

void TourHolderComponent::mouseDown(const juce::MouseEvent& e)
{
    if (!guide || !guide->maskrects || !guide->maskboxes)
        return;
    const double px = e.position.x, py = e.position.y;
    // A mask's handler may unload the stop: walk copies of the lists.
    std::vector<std::pair<t_tourrect, object*>> masks;
    for (t_atom_long i = 0; i < linklist_getsize(guide->maskrects); ++i) {
        auto* r = static_cast<t_tourrect*>(linklist_getindex(guide->maskrects, i));
        auto* box = static_cast<object*>(linklist_getindex(guide->maskboxes, i));
        // The lists are paired by index. The far edges are excluded, so two masks that touch at x
        // 30 do not both take a press there.
        if (r && box && r->x <= px && px < r->x + r->width && r->y <= py && py < r->y + r->height)
            masks.emplace_back(*r, box);
    }
    object* holderView = guide->holderview;
    for (auto& [r, box] : masks) {
        symbol* command = object_attr_getsym(box, gensym("command"));
        if (command && command->name[0]) {
            auto* target =
                KivApplication::findAcceptableComponentAt(e.getScreenPosition(), &TourHolderComponent::isToolbarControl);
            if (target) {
                // Remembered so that the drag and release of this press reach the same control,
                // wherever the mouse is by then.
                mouseTarget = target;
                target->mouseDown(e.getEventRelativeTo(target));
                continue;
            }
        }
        // Called through a plain function pointer, so this signature must stay equal to that of
        // tourmask_toolbarmousedown.
        if (method m = object_method_direct_getmethod(box, gensym("toolbarmousedown")))
            reinterpret_cast<void (*)(object*, object*, double, double, long)>(m)(
                static_cast<object*>(object_method_direct_getobject(box, gensym("toolbarmousedown"))), holderView, px,
                py, 0);
    }
}

void TourHolderComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (auto* t = mouseTarget.getComponent())
        t->mouseDrag(e.getEventRelativeTo(t));
}

void TourHolderComponent::mouseUp(const juce::MouseEvent& e)
{
    if (auto* t = mouseTarget.getComponent())
        t->mouseUp(e.getEventRelativeTo(t));
    mouseTarget = nullptr;
}

}  // namespace kiv::app::tours
