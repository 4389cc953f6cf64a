/*
 * Decides whether a drag snaps to the grid, to other boxes, or to neither. The component method
 * samples the modifier keys and the view's two settings, and the free function turns them into a
 * pair of flags without touching any state. What lasts between calls is suppressSnapToggle, which
 * mutes Option until the key is seen up.
 */
#include "overlays/snap_rules.h"

#include "component/mouse_modifiers.h"
#include "component/patcher_component.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

SnapSettings effective_snap_settings(bool gridsnap, bool snaptoobjects, SnapKeys keys, bool toggle,
                                     bool movingSingleBox)
{
    if (keys.shift && movingSingleBox)
        return {};
    // Must come before the Command test: with both settings off, Command turns object snapping on
    // rather than off.
    if (!gridsnap && !snaptoobjects)
        return {toggle, keys.command};
    if (keys.command)
        return {};
    // With grid on and objects off, the toggle yields grid off and objects on.
    if (toggle)
        return {!gridsnap, !snaptoobjects};
    return {gridsnap, snaptoobjects};
}

void PatcherComponent::getEffectiveSnapSettings(bool& snapToGrid, bool& snapToObjects)
{
    const juce::ModifierKeys mods = kiv::toolkit::with_x11_keys(juce::ModifierKeys::getCurrentModifiersRealtime());
    const SnapKeys keys{option_down(mods), command_down(mods), mods.isShiftDown()};
    // Cleared before the toggle is computed, so the next press of Option counts again.
    if (suppressSnapToggle && !keys.option)
        suppressSnapToggle = false;
    const bool toggle = keys.option && !suppressSnapToggle;
    const bool grid = patcherView && patcherView->gridsnap;
    const bool objects = patcherView && patcherView->snaptoobjects;
    const SnapSettings s =
        effective_snap_settings(grid, objects, keys, toggle, movingBoxesActive && getSelectedBoxSet().getNumSelected() == 1);
    snapToGrid = s.toGrid;
    snapToObjects = s.toObjects;
}

}  // namespace kiv::patcherview
