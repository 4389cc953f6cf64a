// The popover that holds a patcher view: a borderless desktop component around the view's
// patcher component, with an optional frame and arrow pointing at a toolbar button of the owner
// view's window.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/object.h"
#include "popupholder/popup_geometry.h"
#include "popupholder/window_follower.h"

namespace kiv::toolkit::popupholder {

class JPopupHolderComponent : public juce::Component, public juce::ChangeListener {
public:
    // The holder object hears its own "invis" when a click outside dismisses the popover.
    JPopupHolderComponent(object* holder, object* heldView);
    ~JPopupHolderComponent() override;

    void setPatcherComponent(juce::Component* component);
    juce::Component* patcherComponent() const { return patcherComponent_.getComponent(); }
    // Places the popover around a content rectangle in screen coordinates.
    void setContentRect(juce::Rectangle<double> content);
    void positionNearToolbarButton();
    void adjustBoundsToKeepOnScreen();

    void show(bool modal);
    void hide();
    bool isModalShowing() const { return modal_; }

    void addWindowFollower();
    void removeWindowFollower() { follower_.reset(); }
    WindowFollower* follower() const { return follower_.get(); }
    void setupClickScreenComponent();
    juce::Component* clickScreen() const { return clickScreen_.get(); }

    void setBorderThickness(float thickness);
    void setFollowEdges(int edges);
    Insets insets() const { return frame_insets(borderThickness, drawArrow, arrowSide, arrowSize); }
    juce::Point<int> arrowTip() const { return arrowTip_; }

    // Attributes, read and set by the holder object.
    object* ownerView = nullptr;
    object* animationListener = nullptr;
    symbol* toolbarCommand = nullptr;
    bool drawArrow = false;
    int arrowSide = arrowTop;
    int arrowSize = 16;
    bool followOwnerView = false;
    bool ignoreKeyPresses = false;
    bool positionInsideToolbar = false;
    bool wantsKeyboardFocus = false;
    bool canDragBackground = false;
    bool clickScreenBlocksMouse = false;
    juce::Colour borderColour{0xff555555};
    float borderThickness = 3.0f;
    float cornerSize = 10.0f;
    int toolbarOffset = 0;
    int animationTime = 0;
    int animationGrowPos = 0;
    int followEdges = followLeft | followTop;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void inputAttemptWhenModal() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

private:
    juce::Rectangle<int> buttonScreenBounds(int* toolbarPosition) const;
    juce::Rectangle<int> growStrip() const;
    juce::Colour background() const;
    void stopListeningToAnimator();

    object* holder_;
    object* heldView_;
    juce::Component::SafePointer<juce::Component> patcherComponent_;
    juce::Component::SafePointer<juce::Component> contentComponent_;
    std::unique_ptr<WindowFollower> follower_;
    std::unique_ptr<juce::Component> clickScreen_;
    bool dismissing_ = false;
    bool hiding_ = false;
    bool modal_ = false;
    bool animatorListening_ = false;
    juce::Point<int> dragOrigin_;
    juce::Point<int> arrowTip_;
};

}  // namespace kiv::toolkit::popupholder
