#pragma once
// Two owned child components stacked on each other, both filling the holder (the drag list
// shows its list and its grid view this way, one of them visible at a time).
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kiv::toolkit {

class DoubleHolderComponent : public juce::Component {
public:
    // Either may be null.
    DoubleHolderComponent(std::unique_ptr<juce::Component> first, std::unique_ptr<juce::Component> second);
    // Deletes the second child, then the first.
    ~DoubleHolderComponent() override;

    juce::Component* first() const { return first_.get(); }
    juce::Component* second() const { return second_.get(); }

    void resized() override;

private:
    std::unique_ptr<juce::Component> first_;
    std::unique_ptr<juce::Component> second_;
};

}  // namespace kiv::toolkit
