// Keeps a popover at its distance from the edges of another window, in front of it when it comes
// to the front, and shown exactly while that window shows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit::popupholder {

// Edges the follower keeps its distance from.
enum FollowEdges { followLeft = 1, followRight = 2, followTop = 4, followBottom = 8 };

class WindowFollower : private juce::ComponentListener {
public:
    WindowFollower(juce::Component& follower, juce::Component& target, int edges);
    ~WindowFollower() override;

    juce::Component* target() const { return target_.getComponent(); }
    // New edges; the offsets stay as they were measured.
    void setEdges(int edges) { edges_ = edges; }

private:
    void componentMovedOrResized(juce::Component&, bool, bool) override;
    void componentBroughtToFront(juce::Component&) override;
    void componentVisibilityChanged(juce::Component&) override;
    void componentBeingDeleted(juce::Component&) override;

    juce::Component::SafePointer<juce::Component> follower_;
    juce::Component::SafePointer<juce::Component> target_;
    int edges_;
    int dx_ = 0;
    int dy_ = 0;
};

}  // namespace kiv::toolkit::popupholder
