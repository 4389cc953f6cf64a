// The box view of a box that shows a patcher view inside itself: no body or text field of its
// own, an outline around the contained view, and clicks that fall through the empty parts of
// a click-through view.
#pragma once

#include "boxview/box_component.h"

namespace kiv::patcherview {

class ViewHolderBoxComponent : public BoxComponent {
public:
    ViewHolderBoxComponent(PatcherComponent* owner, object* box);

    bool hitTest(int x, int y) override;
    using BoxComponent::paint;
    using BoxComponent::paintOverChildren;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void paintOverChildren(juce::Graphics& g, const juce::AffineTransform& transform) override;
    bool doesDisplayPatcherView() const override { return true; }
    void forgetContainedComponent() override { containedComponent = nullptr; }
    // The box's "lockeddragscroll".
    bool lockedDragScroll() const;
};

// Whether the modifier keys held now include Command and Shift.
bool command_shift_down();

}  // namespace kiv::patcherview
