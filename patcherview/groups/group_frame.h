// The frame of a box group in one patcher view: a rectangle around the group's boxes in the
// colour contrasting with the editing background, faded out while the view is locked.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "kiv/jboxgroup.h"

namespace kiv::patcherview {

class PatcherComponent;

class BoxGroupComponent : public juce::Component, private juce::Timer {
public:
    static constexpr int kFrameInset = 4;  // the frame lies this far outside the boxes

    BoxGroupComponent(PatcherComponent& patcherComponent, t_jboxgroup* group, const std::vector<object*>& boxes);
    ~BoxGroupComponent() override;

    PatcherComponent* getPatcherComponent() const { return patcherComponent.getComponent(); }
    t_jboxgroup* getGroup() const { return group; }
    // The group is being freed: the frame no longer reports its own end to it.
    void setGroupGone() { group = nullptr; }

    // Selected frames are drawn stronger and lie in the hide-when-dragging layer; others in
    // the tools layer.
    void setSelected(bool selected);
    bool isSelected() const { return selected; }
    // Places the frame around the boxes' views; false when none of them has a view here.
    bool updateBoxes(const std::vector<object*>& boxes);
    // Adds the frame to its layer, visible at full opacity at once.
    void show(bool flag = true);
    // Fades the frame out over the patcher's box fade time, then takes it out of its layer.
    void fade();
    // Advances a running fade by the milliseconds (the fade's timer calls it as time passes).
    void advanceFade(int ms);
    bool isFading() const { return fadeRemaining > 0; }

    // The colour the frame is drawn in.
    juce::Colour frameColour() const;
    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;
    juce::Component* layer() const;

    juce::Component::SafePointer<PatcherComponent> patcherComponent;
    t_jboxgroup* group;
    bool selected = false;
    int fadeRemaining = 0;
    double lastTick = 0;
};

// The group's frame in the view, null when it has none there.
BoxGroupComponent* jboxgroup_component_for(t_jboxgroup* group, object* view);

}  // namespace kiv::patcherview
