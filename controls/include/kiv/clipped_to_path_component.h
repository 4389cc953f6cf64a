// A component that shows another one only inside a path, with the path's outline stroked over
// it, and passes mouse events inside the path on to it. The content lives in a hidden holder
// that sits on the desktop through a peer of its own, which answers with this component's
// screen place, so the content lays out, repaints and takes the mouse as in a window of its own.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kiv::controls {

class ClippedToPathComponent : public juce::Component {
public:
    ClippedToPathComponent();
    ~ClippedToPathComponent() override;

    // Takes the current content out of the holder (it is not deleted) and shows the new one. The
    // caller keeps the content; one it deletes is forgotten here.
    void setContentComponent(juce::Component* content);
    juce::Component* getContentComponent() const { return content_.getComponent(); }
    // The path in this component's coordinates.
    void setClippingPath(const juce::Path& path);
    const juce::Path& getClippingPath() const { return path_; }
    // Whether c is the content or the holder, for callers that look for the component at a point.
    bool isComponentContentComponentOrHolderComponent(juce::Component* c) const;
    // The holder's peer; null only if the holder could not go on the desktop.
    juce::ComponentPeer* getHolderPeer() const { return peer_; }

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Images made by paint, for tests of the empty case.
    static inline int s_imagesMade = 0;

private:
    class PeerHolderComp;
    void forwardMouse(const juce::MouseEvent& e, juce::ModifierKeys mods);

    std::unique_ptr<PeerHolderComp> holder_;
    juce::Component::SafePointer<juce::Component> content_;
    juce::Path path_;
    juce::ComponentPeer* peer_ = nullptr;
};

}  // namespace kiv::controls
