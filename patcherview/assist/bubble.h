// Speech bubbles shown over the canvas as desktop windows of their own: a content bubble that
// subclasses fill, and a bubble that shows a text.
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::patcherview {

// A dot with a ring drawn at the left of a bubble's content.
struct ActivityIndicator {
    juce::Colour fill;
    juce::Colour ring;
    bool outline = true;  // a ring around the dot
    static constexpr float size = 9.0f;
};

class MyBubbleContentComponent : public juce::BubbleComponent {
public:
    // Window style of every bubble: temporary, ignores mouse clicks and key presses.
    static constexpr int desktopFlags = 1030;

    MyBubbleContentComponent();

    // The content without margins; subclasses give it and paint it.
    virtual void getBubbleContentSize(int& width, int& height) = 0;
    virtual void paintBubbleContent(juce::Graphics& g, int width, int height) = 0;

    void setRound(float r) { round = r; }
    void setColours(juce::Colour top, juce::Colour bottom, juce::Colour outline);
    void setShowArrow(bool show) { showArrow = show; }
    // Points at the rectangle (screen coordinates) from the preferred side.
    void placeAt(juce::Rectangle<int> target);
    // Puts the bubble on the desktop when it is not there yet.
    void addToDesktopOnce(int flags = desktopFlags);
    // Shows the bubble, faded in over fadeInMs; fades out and deletes itself after displayMs
    // when that is set.
    void reveal();
    // Fades the bubble out over fadeOutMs, then deletes it (at once when fadeOutMs is 0 or it is
    // hidden). The bubble's own timer fades it: no window outlives the bubble.
    void fadeOutAndDelete();

    int hMargin = 0, vMargin = 0;
    int minWidth = 0;
    bool pointMarker = false;
    float pointRadius = 0;
    float outlineMargin = 0;
    juce::Colour highlight;
    bool drawSelf = true;
    int side = 0;  // 0 free, 1 do not move left for a point left of the middle, -1 on the left
    int fadeInMs = 0, fadeOutMs = 0, displayMs = 0;
    std::unique_ptr<ActivityIndicator> indicator;

    void paint(juce::Graphics& g) override;

protected:
    void getContentSize(int& width, int& height) final;
    void paintContent(juce::Graphics& g, int width, int height) final;

private:
    struct Expiry : juce::Timer {
        explicit Expiry(MyBubbleContentComponent& b) : bubble(b) {}
        void timerCallback() override;
        MyBubbleContentComponent& bubble;
    };
    float round = 4.0f;
    double fadeStart = -1;  // when the fade out began; -1 while not fading
    bool gradient = false;
    bool showArrow = true;
    juce::Colour top{juce::Colours::white}, bottom{juce::Colours::white}, outline{juce::Colours::grey};
    Expiry expiry{*this};
};

// Bubbles that fade out after their owner let them go. Freeing the holder deletes those still
// fading, so none outlives the view that showed it.
class FadingBubbles {
public:
    FadingBubbles() = default;
    FadingBubbles(const FadingBubbles&) = delete;
    FadingBubbles& operator=(const FadingBubbles&) = delete;
    ~FadingBubbles();
    // Fades the bubble out and deletes it (null: nothing).
    void release(MyBubbleContentComponent* bubble);

private:
    std::vector<juce::Component::SafePointer<MyBubbleContentComponent>> fading;
};

class MyBubbleMessageComponent : public MyBubbleContentComponent {
public:
    MyBubbleMessageComponent();

    // Shows the text pointing at the rectangle (screen coordinates).
    void showAt(juce::Rectangle<int> target, const juce::String& text);
    // Shows the text pointing at the screen point, keeping clear of the rectangle.
    void showAt(int x, int y, juce::Rectangle<int> avoid, const juce::String& text);
    void updateTextLayout(const juce::String& text);
    const juce::String& getText() const { return text; }

    juce::Colour textColour{juce::Colours::black};
    juce::Font font{juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain)};

    void getBubbleContentSize(int& width, int& height) override;
    void paintBubbleContent(juce::Graphics& g, int width, int height) override;

private:
    juce::String text;
    juce::TextLayout layout;
    static constexpr float maxTextWidth = 400.0f;
};

}  // namespace kiv::patcherview
