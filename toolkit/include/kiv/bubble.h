#pragma once
// Speech bubbles: floating panels with a pointer beside a screen rectangle or a point, in three
// levels: the outline and placement, a bubble that sticks to a target component and goes away by
// itself, and a bubble that shows a text.
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

// The user area of the display holding a screen point; start-up leaves the desktop's displays.
// Empty: the desktop's.
void set_bubble_display_area(std::function<juce::Rectangle<int>(juce::Point<int>)> area);

class MyBubbleComponent : public juce::Component {
public:
    MyBubbleComponent();
    ~MyBubbleComponent() override;

    virtual void getContentSize(int& width, int& height) = 0;
    virtual void paintContent(juce::Graphics& g, int width, int height) = 0;

    // Beside a screen rectangle, on the side with the most room.
    void setPosition(const juce::Rectangle<int>& target);
    // Near a screen point in or near a target rectangle.
    void setPosition(int x, int y, const juce::Rectangle<int>& target);

    void setRound(double r) { round = static_cast<float>(r); }
    void setColours(juce::Colour top, juce::Colour bottom, juce::Colour border);
    void setShowArrow(bool show) { showArrow = show; }

    void paint(juce::Graphics& g) override;

    // Where the arrow points and where the body lies, in screen coordinates, once placed.
    juce::Point<int> getTipPosition() const { return tip; }
    juce::Rectangle<int> getBodyScreenBounds() const { return body; }

    int horizontalPadding = 16;
    int verticalPadding = 16;
    int gap = 10;
    float margin = 3.0f;
    int sidePreference = 0;  // 1 right, -1 left
    bool placeAboveOrBelow = false;

protected:
    void updatePathAndBounds(int tipX, int tipY, juce::Rectangle<int> bubble);
    juce::Rectangle<int> contentArea;

private:
    juce::Point<int> bubbleSize();

    juce::Path outline;
    float round = 3.0f;
    bool showArrow = false;
    juce::Colour topColour, bottomColour, borderColour;
    bool customColours = false;
    juce::Point<int> tip;
    juce::Rectangle<int> body;
};

// A bubble pointing at a component: it follows the component, goes when the component goes or
// hides, and after its lifetime (when set) deletes itself. Owners keep only weak references.
class MyBubbleContentComponent : public MyBubbleComponent, public juce::ComponentListener, private juce::Timer {
public:
    MyBubbleContentComponent();
    ~MyBubbleContentComponent() override;

    void setFadeTimes(int in, int out)
    {
        fadeIn = in;
        fadeOut = out;
    }
    void setLifetime(int ms) { lifetime = ms; }
    // Points the bubble at the component and shows it when the component is in view and the
    // program is in front; false when it stays hidden or already points there.
    bool showContentAt(juce::Component* component);
    // Fades out (with a fade-out time) and deletes the bubble.
    void fadeOutAndDelete();

    juce::Component* getTarget() const { return target; }
    bool isLifetimeRunning() const { return isTimerRunning(); }

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void componentMovedOrResized(juce::Component& c, bool moved, bool resized) override;
    void componentVisibilityChanged(juce::Component& c) override;
    void componentParentHierarchyChanged(juce::Component& c) override;
    void componentBeingDeleted(juce::Component& c) override;

protected:
    // Shows the bubble, fading in over the fade-in time.
    void appear();
    int fadeIn = 0;

private:
    void timerCallback() override;
    void dropTarget();
    // The four corners of the target's screen rectangle are the target window's, or the bubble's
    // own when it showed before.
    bool targetInView(bool hadTarget);

    int fadeOut = 0;
    int lifetime = 0;
    bool mouseOver = false;
    juce::Component* target = nullptr;
};

// A light that flashes for a moment when lit, drawn at the start of a text bubble.
class ActivityIndicator : private juce::Timer {
public:
    ActivityIndicator(juce::Component& owner, juce::Colour lit, juce::Colour unlit, bool outlineMode);
    void light();
    bool isLit() const { return lit; }
    void paint(juce::Graphics& g, int height);

private:
    void timerCallback() override;
    juce::Component& owner;
    juce::Colour litColour, unlitColour;
    bool lit = false;
    bool outline;
};

class MyBubbleMessageComponent : public MyBubbleContentComponent {
public:
    MyBubbleMessageComponent();
    ~MyBubbleMessageComponent() override;

    void showAt(juce::Component* component, const juce::String& text);
    void showAt(const juce::Rectangle<int>& target, const juce::String& text);
    void showAt(int x, int y, const juce::Rectangle<int>& target, const juce::String& text);
    // The text: on one line up to 250 pixels, else laid out in lines of at most 250.
    void updateTextLayout(const juce::String& text);

    void getContentSize(int& width, int& height) override;
    void paintContent(juce::Graphics& g, int width, int height) override;

    void setTextColour(juce::Colour c) { textColour = c; }
    const juce::String& getText() const { return text; }
    bool isMultiLine() const { return multiLine; }
    const juce::TextLayout& getLayout() const { return layout; }

protected:
    // The text's width in the bubble's font.
    virtual int measureText(const juce::String& s) const;
    std::unique_ptr<ActivityIndicator> indicator;

private:
    juce::Colour textColour;
    juce::Font font;
    juce::String text;
    int textWidth = 0;
    bool multiLine = false;
    juce::TextLayout layout;
};

}  // namespace kiv::toolkit
