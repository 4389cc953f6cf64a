// The cord delete button of locked views.
#include <cmath>
#include <utility>

#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "overlays/overlays.h"

namespace kiv::patcherview {
namespace {

// Removes the cord through the patcher's controller, as one undoable step.
void remove_cord(object* controller, object* cord)
{
    // With no controller to take the message, the cord is freed directly, so the click still
    // removes it.
    if (!controller) {
        object_free(cord);
        return;
    }
    // The cord travels as one object atom, because a typed message takes its arguments as an array
    // of atoms. The null last argument means no result is wanted.
    atom a;
    atom_setobj(&a, cord);
    object_method_typed(controller, gensym("removelines"), 1, &a, nullptr);
}

}  // namespace

// Turns the centre into a whole top-left corner by taking off half the size: a centre at x 100
// gives lround(93.5) = 94, so the circle spans 94 to 107.
PatchlineDeleterComponent::PatchlineDeleterComponent(PatcherComponent& o, PatchlineComponent* l,
                                                     juce::Point<double> centre)
    : ZoomableComponent(o.getZoomController()),
      x(static_cast<int>(std::lround(centre.x - kSize / 2))),
      y(static_cast<int>(std::lround(centre.y - kSize / 2))),
      owner(o),
      line(l)
{
    // The component keeps only a pointer to its effect, so the shadow is a member and lives as
    // long as the button.
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {}));
    setComponentEffect(&shadow);
    setComponentID("corddeleter");
}

PatchlineComponent* PatchlineDeleterComponent::getLine() const
{
    // The safe pointer turns null once the cord view is deleted, and the cast passes that null on,
    // so callers must check the result.
    return dynamic_cast<PatchlineComponent*>(line.getComponent());
}

void PatchlineDeleterComponent::getBoundsCanvasRelative(double& bx, double& by, double& width, double& height)
{
    bx = x, by = y, width = height = size;
}

void PatchlineDeleterComponent::paint(juce::Graphics& g, const juce::AffineTransform& transform)
{
    // The circle is built in the button's own 0 to 13 units; the transform carries it to the drawn
    // size.
    juce::Path circle;
    circle.addEllipse(0, 0, size, size);
    juce::Colour fill = juce::Colours::red.withAlpha(0.85f);
    g.setColour(pressed ? fill.darker(0.25f) : fill);
    g.fillPath(circle, transform);
    // The cross scales with the circle, so it stays centred at any zoom.
    g.setColour(juce::Colours::white);
    // The arms run from 4 to 9 in a button of 13, leaving the same gap on both sides.
    const float lo = 4, hi = size - 4;
    for (auto [a, b] : {std::pair{juce::Point{lo, lo}, juce::Point{hi, hi}}, std::pair{juce::Point{lo, hi}, juce::Point{hi, lo}}})
        g.drawLine({a.transformedBy(transform), b.transformedBy(transform)}, 1.5f);
}

void PatchlineDeleterComponent::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void PatchlineDeleterComponent::mouseUp(const juce::MouseEvent&)
{
    // Taken before the button deletes itself; the cord view may already be gone.
    PatcherComponent& editor = owner;
    PatchlineComponent* view = getLine();
    object* cord = view ? view->getObject() : nullptr;
    // From here on only the locals may be used. The editor reference is bound to the patcher
    // component itself, so it outlives the button.
    hide_cord_deleter(editor);  // deletes this
    if (cord)
        remove_cord(editor.getController(), cord);
}

void PatchlineDeleterComponent::mouseExit(const juce::MouseEvent&)
{
    // A move onto the canvas replaces or removes this button before the call runs.
    juce::Component::SafePointer<PatchlineDeleterComponent> self(this);
    juce::MessageManager::callAsync([self] {
        if (self && !self->isMouseOverOrDragging(true))
            hide_cord_deleter(self->owner);
    });
}

void show_cord_deleter(PatcherComponent& pc, PatchlineComponent* line, juce::Point<double> centre)
{
    // The old button goes before the cord is checked, so a null cord simply leaves the editor
    // without one. The slot owns the new button; the layer only holds it as a child.
    auto& slot = pc.overlays().cordDeleter;
    slot.reset();
    if (!line)
        return;
    slot = std::make_unique<PatchlineDeleterComponent>(pc, line, centre);
    if (juce::Component* layer = pc.getPatchingToolsLayer())
        layer->addAndMakeVisible(slot.get());
    slot->updateComponentBounds();
}

void hide_cord_deleter(PatcherComponent& pc)
{
    pc.overlays().cordDeleter.reset();
}

void forget_cord_deleter_of(PatcherComponent& pc, juce::Component* line)
{
    // Buttons of other cords stay. A button whose cord view is already gone answers null here, so
    // only a null argument would match it.
    auto& slot = pc.overlays().cordDeleter;
    if (slot && slot->getLine() == line)
        slot.reset();
}

PatchlineDeleterComponent* cord_deleter(PatcherComponent& pc)
{
    return pc.overlays().cordDeleter.get();
}

}  // namespace kiv::patcherview
