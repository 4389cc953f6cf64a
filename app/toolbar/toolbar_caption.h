// The caption bubble that explains a toolbar item or pin while the pointer rests on it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kiv/caption.h"
#include "kiv/toolbar_caption_container.h"

namespace kiv::app {

class ToolbarCaptionComponent;

// Owns at most one toolbar caption; hideCaption deletes it.
class ToolbarCaptionContainer : public controls::ToolbarCaptionContainer {
public:
    ToolbarCaptionComponent* getCaptionComponent() const;
};

class ToolbarCaptionComponent : public controls::CaptionBubble, public juce::Timer {
public:
    static constexpr int height = 26, firstDelay = 500, followDelay = 250;

    // position: 0 bottom, 1 top, 2 left, 3 right toolbar; the caption stays inside limit.
    ToolbarCaptionComponent(controls::ToolbarCaptionContainer* container, const juce::String& text, juce::Rectangle<int> anchor,
                            int position, juce::Rectangle<int> limit, juce::Colour textColour,
                            juce::Colour background, bool sideLines);
    ~ToolbarCaptionComponent() override;

    void setText(const juce::String& text);
    const juce::String& getText() const { return text_; }
    // Now: visible at once; else after the first delay.
    void show(bool now) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    // Where the pointer is; the real one unless a test sets it.
    static inline juce::Point<int> (*s_pointer)() = nullptr;

private:
    void appear();
    static juce::Font font();

    controls::ToolbarCaptionContainer* container_;
    juce::String text_;
    juce::Rectangle<int> anchor_;
    int position_;
    juce::Colour textColour_, background_;
    bool sideLines_;
};

// The caption objects' bubbles are toolbar captions.
std::unique_ptr<controls::CaptionBubble> make_toolbar_caption(controls::ToolbarCaptionContainer* container,
                                                              const controls::CaptionRequest& r);

}  // namespace kiv::app
