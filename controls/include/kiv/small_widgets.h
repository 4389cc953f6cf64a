#pragma once
// Small widgets shared by the editor: the cursor hider used while typing into boxes, the
// message bar's hyperlink button and the check box drawn with its label.
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/symbol.h"

namespace kiv::controls {

// Hides the cursor until the mouse moves more than 3 pixels, a button goes down or drags.
class MouseHider : public juce::MouseListener, private juce::Timer, public juce::DeletedAtShutdown {
public:
    // What hiding reads and does; an empty member uses the desktop's main mouse source.
    struct Hooks {
        std::function<juce::Point<float>()> position;
        std::function<void()> hide;
        std::function<void()> show;
    };

    static MouseHider* getInstance();
    ~MouseHider() override;

    void hideUntilMouseMoves();
    bool isHidden() const { return hidden; }
    // Called on mouse moves: shows the cursor once it is far enough from where hiding began.
    void checkMoved();
    static void setHooks(Hooks hooks);

    void mouseMove(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override { showAgain(); }
    void mouseDrag(const juce::MouseEvent&) override { showAgain(); }

private:
    MouseHider() = default;
    void timerCallback() override { checkMoved(); }
    void showAgain();

    bool hidden = false;
    float hiddenAtX = 0;
    float hiddenAtY = 0;
};

// A hyperlink that opens only web addresses; its listeners hear every click.
class KivHyperlinkButton : public juce::HyperlinkButton {
public:
    KivHyperlinkButton(const juce::String& text, const juce::URL& address);
    // Whether a click opens the address: its scheme is http or https.
    static bool opensAddress(const juce::URL& address);

protected:
    void clicked() override;
};

// A check box with its label, in a theme colour, drawn at half alpha when disabled.
class CheckBoxToggleButton : public juce::ToggleButton {
public:
    explicit CheckBoxToggleButton(const juce::String& text) : juce::ToggleButton(text) {}
    void paintButton(juce::Graphics& g, bool over, bool down) override;

    juce::Font font;
    symbol* colourName = gensym("");
};

}  // namespace kiv::controls
