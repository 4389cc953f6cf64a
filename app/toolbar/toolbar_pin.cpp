/*
 * Works out whether a toolbar is pinned, switches that state, and runs the small triangle the user
 * clicks to change it. The pin component holds no pinned state: it reads the flag from its
 * toolbar, and a click goes back through setPinned, which makes the frame lay itself out again.
 * The pin draws, expands and takes clicks only while the frame's toolbar mode is 2. positionPin
 * must run again when the toolbar's size or items change, since the pin's place is computed from
 * them.
 */
#include "toolbar/toolbar_pin.h"

#include "frame/patcher_frame_component.h"
#include "kiv/attr.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "window/kiv_look_and_feel.h"
#include "kiv/juce_text.h"

namespace kiv::app {
namespace {

// The bit is this toolbar's mask in toolbars_unpinned_last_save. It does not follow the array
// order: bottom is index 0 but mask 8.
struct PinAttribute {
    const char* name;
    char bit;
};
// By position: bottom, top, left, right.
constexpr PinAttribute pinAttributes[4] = {
    {"bottomtoolbarpinned", 8}, {"toptoolbarpinned", 2}, {"lefttoolbarpinned", 1}, {"righttoolbarpinned", 4}};

bool show_side_lines(PatcherToolbarComponent& toolbar)
{
    auto& frame = toolbar.getFrame();
    return toolbar.getPosition() == PatcherToolbarComponent::top &&
           (frame.getContainer(0).getBar() || frame.getContainer(1).getBar());
}

}  // namespace

bool PatcherToolbarComponent::getPatcherToolbarPinnedAttribute()
{
    object* view = frame_.getPatcherView();
    object* patcher = view ? static_cast<object*>(object_attr_getobj(view, gensym("patcher"))) : nullptr;
    // Without a patcher the toolbar counts as pinned. The range check also protects the array
    // index below.
    if (!patcher || position_ < 0 || position_ > 3)
        return true;
    // A nonzero attribute settles it: 2 means unpinned, other values pinned. Zero defers to the
    // state last saved.
    if (const char v = object_attr_getchar(patcher, gensym(pinAttributes[position_].name)); v != 0)
        return v != 2;
    // A set bit means unpinned, so a saved value of 10 (8 + 2) unpins bottom and top and leaves
    // left and right pinned.
    return (object_attr_getchar(patcher, gensym("toolbars_unpinned_last_save")) & pinAttributes[position_].bit) == 0;
}

void PatcherToolbarComponent::setPinned(bool p)
{
    // A toolbar without items keeps its state, also when all four are set together.
    if (pinned == p || juce::Toolbar::getNumItems() == 0)
        return;
    frame_.cancelCurrentWindowAnimation();
    pinned = shown = p;
    if (frame_.isFullScreen())
        frame_.layout(0);
    else
        frame_.updateWindowBounds();
}

void PatcherToolbarComponent::setAllToolbarsPinned(bool p)
{
    for (int position : {bottom, top, left, right})
        frame_.getToolbar(position).setPinned(p);
}

// Finds where the pin's centre goes along the toolbar's long axis, so that it avoids the middle of
// a button. Bare toolbar or a flexible spacer gives the exact middle, a fixed spacer its own
// centre, and other children their nearer edge.
int PatcherToolbarComponent::findMidpointSpaceBetweenIcons()
{
    const bool vertical = isVertical();
    const int mid = vertical ? getHeight() / 2 : getWidth() / 2;
    const juce::Point<int> at = vertical ? juce::Point<int>(getWidth() / 2, mid) : juce::Point<int>(mid, getHeight() / 2);
    juce::Component* child = getComponentAt(at);
    // getComponentAt returns the deepest component, so climb to the toolbar's direct child, whose
    // coordinates are relative to the toolbar.
    while (child && child != this && child->getParentComponent() != this)
        child = child->getParentComponent();
    // The pin may itself lie at the middle; measuring against it would make its place depend on
    // where it was before.
    if (!child || child == this || child == pin_.get())
        return mid;
    if (auto* item = dynamic_cast<juce::ToolbarItemComponent*>(child)) {
        if (item->getItemId() == juce::ToolbarItemFactory::flexibleSpacerId)
            return mid;
        if (item->getItemId() == juce::ToolbarItemFactory::spacerId)
            return vertical ? item->getY() + item->getHeight() / 2 : item->getX() + item->getWidth() / 2;
    }
    const int x = vertical ? child->getY() : child->getX();
    const int w = vertical ? child->getHeight() : child->getWidth();
    // With mid 100 and a child from 90 to 130, the distances are 10 and 30, so the result is 90. A
    // tie takes the far edge.
    return mid - x < x + w - mid ? x : x + w;
}

void PatcherToolbarComponent::positionPin()
{
    if (!pin_)
        return;
    // Subtracting 7, half the pin's long side, centres it: a midpoint of 100 gives a pin from 93
    // to 107.
    const int m = findMidpointSpaceBetweenIcons() - 7, w = getWidth(), h = getHeight();
    switch (position_) {
    case bottom: pin_->setBounds(m, 0, 14, 7); break;
    case top: pin_->setBounds(m, h - 7, 14, 7); break;
    case left: pin_->setBounds(w - 7, m, 7, 14); break;
    default: pin_->setBounds(0, m, 7, 14); break;
    }
}

PatcherToolbarPinComponent::PatcherToolbarPinComponent(PatcherToolbarComponent& toolbar) : toolbar_(toolbar)
{
    if (toolbar.isVertical())
        setSize(7, 14);
    else
        setSize(14, 7);
}

PatcherToolbarPinComponent::~PatcherToolbarPinComponent() = default;

void PatcherToolbarPinComponent::paint(juce::Graphics& g)
{
    if (toolbar_.getFrame().getToolbarMode() != 2 || !toolbar_.hovering)
        return;
    const float w = float(getWidth()), h = float(getHeight());
    juce::Path p;
    // The triangle's tip points to the toolbar's outer side: down for bottom, up for top, and
    // outwards for left and right.
    switch (toolbar_.getPosition()) {
    case PatcherToolbarComponent::bottom: p.addTriangle(w / 2, h, 0, 0, w, 0); break;
    case PatcherToolbarComponent::top: p.addTriangle(w / 2, 0, 0, h, w, h); break;
    case PatcherToolbarComponent::left: p.addTriangle(0, h / 2, w, 0, w, h); break;
    default: p.addTriangle(w, h / 2, 0, 0, 0, h); break;
    }
    g.setColour(isMouseOver() ? theme_colour("yellowpin") : theme_colour("toolbar_background_active").brighter(0.25f));
    g.fillPath(p);
}

void PatcherToolbarPinComponent::mouseDown(const juce::MouseEvent& e)
{
    if (toolbar_.getFrame().getToolbarMode() != 2)
        return;
    // Alt gives all toolbars the opposite of this one's state, rather than flipping them one by
    // one, so mixed states become uniform.
    if (e.mods.isAltDown())
        toolbar_.setAllToolbarsPinned(!toolbar_.pinned);
    else
        toolbar_.setPinned(!toolbar_.pinned);
    repaint();
}

void PatcherToolbarPinComponent::mouseEnter(const juce::MouseEvent&)
{
    if (toolbar_.getFrame().getToolbarMode() == 2)
        expand();
}

void PatcherToolbarPinComponent::mouseExit(const juce::MouseEvent&)
{
    if (toolbar_.getFrame().getToolbarMode() == 2)
        repaint();
    // Outside the mode check, so a caption still goes away if the mode changed while it was
    // showing.
    hideCaption();
}

void PatcherToolbarPinComponent::expand()
{
    const char* text = gensym_tr(toolbar_.pinned ? "Unpin toolbar" : "Pin toolbar")->name;
    auto caption = std::make_unique<ToolbarCaptionComponent>(
        this, kiv::utf8_string(text), getScreenBounds(), toolbar_.getPosition(),
        toolbar_.getFrame().getScreenBounds(), theme_colour("yellowpin"), theme_colour("toolbar_background_active"),
        show_side_lines(toolbar_));
    // Show it before handing it over: the local pointer is empty after the move.
    caption->show(false);
    setCaption(std::move(caption));
    repaint();
}

}  // namespace kiv::app
