// What an object places inside its box view: a component of its own and a progress bar.
#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jcolor.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

// Passing null just forgets the current component and returns. Otherwise the component becomes a
// visible child of the box view.
void BoxComponent::setContainedComponent(juce::Component* component, bool zooms)
{
    containedComponent = component;
    containedComponentZooms = zooms;
    if (!component)
        return;
    containedAllowsClicks = true;
    containedAllowsClicksOnChildren = true;
    // The component's own click settings are saved before an unlocked view turns them off, since
    // they could not be read back afterwards.
    component->getInterceptsMouseClicks(containedAllowsClicks, containedAllowsClicksOnChildren);
    addAndMakeVisible(component);
    if (!patcherComponent->getLocked())
        component->setInterceptsMouseClicks(false, false);
    resized();
}

void BoxComponent::placeAttachments()
{
    const int m = getMarginForScreen();
    if (juce::Component* c = containedComponent.get()) {
        // A zooming component is laid out in canvas units and enlarged by its transform, which
        // scales the inset too. An inner width of 100 at zoom 2 covers 200 on screen.
        if (containedComponentZooms) {
            double x = 0, y = 0, w = 0, h = 0;
            getBoundsCanvasRelative(x, y, w, h);
            const auto scale = juce::AffineTransform::scale(static_cast<float>(zoomController->zoom));
            c->setTransform(scale);
            const int inset = static_cast<int>(kMargin);
            c->setBounds(inset, inset, static_cast<int>(w) - 2 * inset, static_cast<int>(h) - 2 * inset);
        } else {
            // Clears a transform left from zooming, then uses the box view's own size, which is
            // already in screen units.
            c->setTransform({});
            c->setBounds(m, m, getWidth() - 2 * m, getHeight() - 2 * m);
        }
    }
    if (progressBar)
        progressBar->setBounds(m, m, getWidth() - 2 * m, getHeight() - 2 * m);
}

// The progress bar keeps a reference to the caller's value, so that value must stay alive until
// stopProgress(). A second start while a bar exists is ignored, even with a different pointer.
void BoxComponent::startProgress(double* progress)
{
    if (progressBar || !progress)
        return;
    progressBar = std::make_unique<juce::ProgressBar>(*progress);
    progressBar->setPercentageDisplay(false);
    t_jrgba bg{1, 1, 1, 1};
    // The four values are written from the red field onwards, so the colour struct must hold its
    // components as consecutive doubles. White remains if nothing is written.
    object_attr_getdouble_array(box, gensym("bgcolor"), 4, &bg.red);
    const juce::Colour fill = juce::Colour::fromFloatRGBA(static_cast<float>(bg.red), static_cast<float>(bg.green),
                                                          static_cast<float>(bg.blue), 1.0f);
    progressBar->setColour(juce::ProgressBar::backgroundColourId, juce::Colours::white.withAlpha(0.0f));
    progressBar->setColour(juce::ProgressBar::foregroundColourId, fill.contrasting(1.0f).withAlpha(0.5f));
    addAndMakeVisible(progressBar.get());
    resized();
}

void BoxComponent::stopProgress()
{
    progressBar.reset();
}

}  // namespace kiv::patcherview
