// The editor's overlays: the two screens, tinges and the palette target.
#include <algorithm>

#include "component/patcher_component.h"
#include "kiv/jcolor.h"
#include "kiv/symbol.h"
#include "overlays/overlays.h"

namespace kiv::patcherview {
namespace {

const juce::Colour kDisableColour = juce::Colour(245, 245, 245).withAlpha(0.7f);
constexpr float kFreezeAlpha = 100.0f / 255.0f;

juce::Colour freeze_colour()
{
    // This blue stands unless the lookup puts another colour in its place. The alpha is set
    // afterwards, so the screen stays translucent whatever colour was found.
    juce::Colour c(79, 163, 252);
    jcolor_getjucecolor(gensym("freeze_color"), c);
    return c.withAlpha(kFreezeAlpha);
}

void show_screen(PatcherComponent& pc, std::unique_ptr<PatcherComponentDisableScreen>& screen, juce::Colour colour,
                 bool show)
{
    // Hiding a screen that was never shown does not create one.
    if (!screen && !show)
        return;
    // The screen is built on first use and then only shown and hidden. The colour passed in counts
    // only at that moment; a later change needs recolour_freeze_screen.
    if (!screen) {
        screen = std::make_unique<PatcherComponentDisableScreen>(pc, colour);
        pc.addChildComponent(screen.get());
    }
    screen->setVisible(show);
    // Both screens are always on top, so the one shown last covers the other. False leaves the
    // keyboard focus alone.
    if (show)
        screen->toFront(false);
}

// Hands the item's ownership from the list to the caller, or null when the list does not hold it.
// The pointer is only compared, never followed.
template <typename T>
std::unique_ptr<T> take(std::vector<std::unique_ptr<T>>& list, T* item)
{
    auto it = std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
    if (it == list.end())
        return nullptr;
    // Moved out before the erase, which would otherwise delete the item.
    std::unique_ptr<T> owned = std::move(*it);
    list.erase(it);
    return owned;
}

}  // namespace

OverlayState& PatcherComponent::overlays()
{
    // Created on first use, so callers can take the reference without a check.
    if (!overlayState)
        overlayState = std::make_shared<OverlayState>();
    return *overlayState;
}

void show_disable_screen(PatcherComponent& pc, bool show)
{
    show_screen(pc, pc.overlays().disableScreen, kDisableColour, show);
    // Still null when the call was to hide a screen that never existed.
    if (auto& screen = pc.overlays().disableScreen)
        screen->setComponentID("disablescreen");
}

void show_freeze_screen(PatcherComponent& pc, bool show)
{
    show_screen(pc, pc.overlays().freezeScreen, freeze_colour(), show);
    if (auto& screen = pc.overlays().freezeScreen)
        screen->setComponentID("freezescreen");
}

void recolour_freeze_screen(PatcherComponent& pc)
{
    if (auto& screen = pc.overlays().freezeScreen) {
        screen->colour = freeze_colour();
        screen->repaint();
    }
}

TingeComponent* tinge(PatcherComponent& pc, const t_rect& rect, bool hilite, bool scroll, bool animate, bool keep)
{
    // Scrolls only when both scroll bars are shown; with one or none the view stays where it is.
    if (scroll)
        if (PatcherViewport* vp = pc.getViewport(); vp && vp->isHorizontalScrollBarShown() && vp->isVerticalScrollBarShown())
            pc.scrollViewportToShow({rect.x, rect.y, rect.width, rect.height}, animate);
    // These colours are the fallback when the lookup finds nothing.
    juce::Colour colour = hilite ? juce::Colours::yellow.withAlpha(0.5f) : juce::Colours::lightblue;
    jcolor_getjucecolor(gensym(hilite ? "patcher_tinge_hilite" : "patcher_tinge_object"), colour);
    // Grows by 4 on every side: a region at (10, 10) of 100 by 20 becomes one at (6, 6) of 108 by
    // 28.
    const t_rect grown{rect.x - 4, rect.y - 4, rect.width + 8, rect.height + 8};
    auto made = std::make_unique<TingeComponent>(pc, grown, colour);
    TingeComponent* t = made.get();
    if (juce::Component* layer = pc.getToolsLayer())
        layer->addAndMakeVisible(t);
    t->updateComponentBounds();
    if (keep) {
        // Moving the owner into the list leaves the object where it is, so the plain pointer
        // returned stays valid until the tinge is deleted.
        pc.overlays().tingeComponents.push_back(std::move(made));
        return t;
    }
    // This is only the wait before the fade; the first timer call shortens the interval.
    t->startTimer(hilite ? 2500 : 1000);
    pc.overlays().runningTinges.push_back(std::move(made));
    return nullptr;
}

void fade_tinge_and_delete(PatcherComponent& pc, TingeComponent* t, long time)
{
    // Looks only among the kept tinges, so one that is already running, or null, is not found and
    // nothing happens.
    std::unique_ptr<TingeComponent> owned = take(pc.overlays().tingeComponents, t);
    if (!owned)
        return;
    // Returning here destroys the local owner and the tinge with it.
    if (time < 0) {
        owned->alpha = 0;
        owned->repaint();
        return;
    }
    // Marked as fading beforehand, so the timer callback does not restart the timer. The tinge now
    // deletes itself at the end of its fade, and the caller must drop its pointer.
    owned->fading = true;
    owned->startTimer(TingeComponent::kFadeStepMs);
    pc.overlays().runningTinges.push_back(std::move(owned));
}

void forget_tinge(PatcherComponent& pc, TingeComponent* t)
{
    // The owner returned by take is a temporary, so a tinge found among the running ones is
    // deleted as soon as the condition has been evaluated. Only if it was not there is the kept
    // list searched.
    if (!take(pc.overlays().runningTinges, t))
        take(pc.overlays().tingeComponents, t).reset();
}

void show_target(PatcherComponent& pc, int x, int y)
{
    auto& target = pc.overlays().paletteTarget;
    // The old target is deleted before the new one is made, so two never exist at once.
    target.reset();
    target = std::make_unique<PaletteTargetComponent>(pc, x, y);
    target->startTimer(PaletteTargetComponent::kPeriodMs);
    if (juce::Component* layer = pc.getToolsLayer())
        layer->addAndMakeVisible(target.get());
    target->updateComponentBounds();
}

void hide_target(PatcherComponent& pc)
{
    // Deleting the target also stops its timer and takes it off the layer.
    pc.overlays().paletteTarget.reset();
}

}  // namespace kiv::patcherview
