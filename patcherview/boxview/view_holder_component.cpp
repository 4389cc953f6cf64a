// The view-holder box view.
#include "boxview/view_holder_component.h"

#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jboxview.h"
#include "kiv/jhittest.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

// Decides which clicks a box holding another view takes, and outlines that view. In a locked
// patcher, hitTest first sets whether the contained component accepts the mouse, then may give the
// point up when the inner patcher has nothing there; otherwise the base class decides. The
// modifier test reads the keys held at the moment of the call, so the answer can change between
// two hit tests at one point.
bool command_shift_down()
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    return mods.isCommandDown() && mods.isShiftDown();
}

ViewHolderBoxComponent::ViewHolderBoxComponent(PatcherComponent* owner, object* box) : BoxComponent(owner, box)
{
    // Written without a null check, so the component must be built for an existing box.
    reinterpret_cast<t_jbox*>(box)->b_growboth = 1;
    setInterceptsMouseClicks(false, true);
    if (TextfieldComponent* tf = getTextfieldComponent())
        tf->setVisible(false);
}

bool ViewHolderBoxComponent::lockedDragScroll() const
{
    return object_attr_getlong(getObject(), gensym("lockeddragscroll")) != 0;
}

bool ViewHolderBoxComponent::hitTest(int x, int y)
{
    PatcherComponent* owner = getPatcherComponent();
    object* box = getObject();
    if (owner && owner->getLocked()) {
        // With Command and Shift over a "lockeddragscroll" box, the contained view lets the
        // press through to the holder.
        const bool dragScroll = lockedDragScroll() && command_shift_down();
        // Set again on each locked hit test, so that letting go of the keys brings back the stored
        // click settings.
        if (juce::Component* inner = containedComponent.get())
            inner->setInterceptsMouseClicks(dragScroll ? false : containedAllowsClicks,
                                            dragScroll ? false : containedAllowsClicksOnChildren);
        if (dragScroll)
            return true;
        auto* b = reinterpret_cast<t_jbox*>(box);
        object* outer = reinterpret_cast<object*>(getView());
        // Without "clickthrough" or a child component, inner stays null and the inner hit test is
        // skipped.
        object* inner = object_attr_getlong(box, gensym("clickthrough")) && getNumChildComponents() > 0
                            ? jboxview_find_containedview(b, outer)
                            : nullptr;
        PatcherComponent* component = patcher_component_of(inner);
        object* innerPatcher = inner ? static_cast<object*>(object_attr_getobj(inner, gensym("patcher"))) : nullptr;
        if (component && innerPatcher) {
            // The inner patcher is tested in its own canvas coordinates, not in this component's
            // pixels.
            const auto p = component->componentPositionToCanvas(this, x, y);
            t_hittestresult result = HitTestNone;
            // Only a successful test that finds nothing lets the click fall through; a failed one
            // goes on to the base class.
            if (jpatcher_hittest(reinterpret_cast<t_jpatcher*>(innerPatcher), inner, &result, nullptr, nullptr, p.x,
                                 p.y) == 0 &&
                result == HitTestNone)
                return false;
        }
    }
    return BoxComponent::hitTest(x, y);
}

void ViewHolderBoxComponent::paint(juce::Graphics&, const juce::AffineTransform&) {}

void ViewHolderBoxComponent::paintOverChildren(juce::Graphics& g, const juce::AffineTransform& transform)
{
    object* box = getObject();
    if (box && getView()) {
        // The margin comes off both sides: a width of 120 with a margin of 5 leaves 110, starting
        // at 5.
        const int m = getMarginForScreen();
        const juce::Rectangle<float> r(static_cast<float>(m), static_cast<float>(m),
                                       static_cast<float>(getWidth() - 2 * m), static_cast<float>(getHeight() - 2 * m));
        const bool border = object_attr_getlong(box, gensym("viewvisibility")) && object_attr_getlong(box, gensym("border"));
        if (border) {
            g.setColour(juce::Colours::black);
            g.drawRect(r, 1.0f);
        } else if (!getPatcherComponent()->getLocked()) {
            // Without a border the outline shows only while unlocked.
            g.setColour(juce::Colours::lightblue);
            g.drawRect(r, 1.0f);
        }
    }
    BoxComponent::paintOverChildren(g, transform);
}

}  // namespace kiv::patcherview
