// The caption bubble that explains a toolbar item or pin while the pointer rests on it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kiv::app {

class ToolbarCaptionComponent;

// Owns at most one caption; hideCaption deletes it.
class ToolbarCaptionContainer {
public:
    virtual ~ToolbarCaptionContainer();
    virtual void hideCaption();
    // Replaces (deletes) the previous caption.
    void setCaption(std::unique_ptr<ToolbarCaptionComponent> caption);
    ToolbarCaptionComponent* getCaptionComponent() const { return caption_.get(); }

private:
    std::unique_ptr<ToolbarCaptionComponent> caption_;
};

class ToolbarCaptionComponent : public juce::Component, public juce::Timer {
public:
    static constexpr int height = 26, firstDelay = 500, followDelay = 250;

    // position: 0 bottom, 1 top, 2 left, 3 right toolbar; the caption stays inside limit.
    ToolbarCaptionComponent(ToolbarCaptionContainer* container, const juce::String& text, juce::Rectangle<int> anchor,
                            int position, juce::Rectangle<int> limit, juce::Colour textColour,
                            juce::Colour background, bool sideLines);
    ~ToolbarCaptionComponent() override;

    void setText(const juce::String& text);
    const juce::String& getText() const { return text_; }
    // Now: visible at once; else after the first delay.
    void show(bool now);
    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    // Where the pointer is; the real one unless a test sets it.
    static inline juce::Point<int> (*s_pointer)() = nullptr;

private:
    void appear();
    static juce::Font font();

    ToolbarCaptionContainer* container_;
    juce::String text_;
    juce::Rectangle<int> anchor_;
    int position_;
    juce::Colour textColour_, background_;
    bool sideLines_;
};

}  // namespace kiv::app
