// The magnifier's window: it finds the patcher under a screen point, makes its own view of that
// patcher and keeps the view centred on the point; the attributes it mirrors between the views.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/types.h"

namespace kiv::patcherview {

class PatcherComponent;

// Paints its children clipped to a path and takes clicks only inside it.
class ClippedToPathComponent : public juce::Component, private juce::ImageEffectFilter {
public:
    ClippedToPathComponent();
    ~ClippedToPathComponent() override;
    void setClipPath(const juce::Path& p);
    void setContent(juce::Component* c);
    juce::Component* getContent() const { return content_; }
    bool hitTest(int x, int y) override;
    void resized() override;

private:
    void applyEffect(juce::Image& image, juce::Graphics& g, float scale, float alpha) override;
    juce::Path path_;
    juce::Component* content_ = nullptr;
};

class SettingsButtonComponentListener {
public:
    virtual ~SettingsButtonComponentListener() = default;
    virtual void settingsButtonClicked() = 0;
};

class SettingsButtonComponent : public juce::Component {
public:
    explicit SettingsButtonComponent(SettingsButtonComponentListener* l) : listener(l) {}
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics& g) override;
    SettingsButtonComponentListener* listener;
};

class PatcherMagnifierComponent : public juce::Component, public SettingsButtonComponentListener {
public:
    enum Mode { underCursor = 1, underCursorWithOption = 2, underMagnifier = 3 };

    explicit PatcherMagnifierComponent(object* magnifier);
    ~PatcherMagnifierComponent() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent&) override {}
    bool hitTest(int, int) override { return true; }
    void paint(juce::Graphics& g) override;
    void resized() override;
    void settingsButtonClicked() override;

    void toggle();
    void synchronizeAttr(symbol* name, bool fromTarget);
    void updateWithScreenPosition(juce::Point<int> screen);
    juce::Component* findComponentAt(juce::Point<int> screen) const;
    void createPatcherview();
    void centerMagnifierOnPosition(juce::Point<int> screen);
    // Drops the magnifier's view attributes and frees its own view.
    void forgetViews();
    // Lets go of the magnified view and frees the own one.
    void releaseTarget();
    // The view is being freed: it is forgotten, never freed here.
    void viewFreed(object* view);

    int getMode() const { return mode; }
    void setMode(int m) { mode = m; }
    PatcherComponent* getTarget() const;
    object* getTargetView() const { return views[0]; }
    object* getOwnView() const { return views[1]; }
    SettingsButtonComponent& getSettingsButton() { return settingsButton; }
    ClippedToPathComponent& getContent() { return content; }
    const juce::Path& getDiscPath() const { return discPath; }

    // Where the settings menu's answer comes from; the popup menu when unset (tests).
    static inline int (*s_settingsMenu)(int currentMode, juce::Rectangle<int> below) = nullptr;

private:
    juce::Array<symbol*> watchedAttributes;
    object* magnifier;
    int mode = underCursor;
    SettingsButtonComponent settingsButton{this};
    ClippedToPathComponent content;
    float strokeWidth = 5.0f;
    juce::Path gripPath, discPath;
    juce::Point<int> dragStartPosition;
    juce::Component::SafePointer<juce::Component> target;
    object* views[2] = {nullptr, nullptr};
    bool pressedElsewhere = false;
    bool menuShowing = false;
    bool followsMouse(const juce::MouseEvent& e) const;
    juce::Point<int> centreOnScreen() const { return getScreenBounds().getCentre(); }
};

// The window component of a magnifier object.
PatcherMagnifierComponent* magnifier_component(object* magnifier);

}  // namespace kiv::patcherview
