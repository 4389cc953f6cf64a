// Desktop components whose peer is the program's own (no native window) among real windows:
// a real window answers which of its points it contains without taking them for native windows.
#include <gtest/gtest.h>

#include <array>

#include "support/gui_window.h"

namespace kiv::toolkit {
namespace {

using test::TestWindow;

// A peer with no native window that claims every point. Its zeroed room keeps any read past the
// base class inside this object.
class ForeignPeer : public juce::ComponentPeer {
public:
    explicit ForeignPeer(juce::Component& c) : juce::ComponentPeer(c, 0) {}
    void* getNativeHandle() const override { return nullptr; }
    juce::Rectangle<int> getBounds() const override { return {0, 0, 10000, 10000}; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override { return p; }
    juce::Point<float> globalToLocal(juce::Point<float> p) override { return p; }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    bool contains(juce::Point<int>, bool) const override { return true; }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint(const juce::Rectangle<int>&) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}
    bool setAlwaysOnTop(bool) override { return false; }
    bool isMinimised() const override { return false; }
    bool isFullScreen() const override { return false; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>&, bool) override {}
    void setMinimised(bool) override {}
    void setFullScreen(bool) override {}
    void setIcon(const juce::Image&) override {}
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}

    std::array<char, 4096> room{};
};

struct ForeignWindow : juce::Component {
    ForeignWindow()
    {
        setBounds(0, 0, 10000, 10000);
        setVisible(true);
        addToDesktop(0, nullptr);
    }
    ~ForeignWindow() override { removeFromDesktop(); }
    juce::ComponentPeer* createNewPeer(int, void*) override { return new ForeignPeer(*this); }
};

TEST(ForeignPeers, ARealWindowInFrontOfNoNativeWindowStillContainsItsPoints)
{
    if (!juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        GTEST_SKIP() << "needs an X display";
    TestWindow window;
    ForeignWindow over;  // added after the window, so in front of it on the desktop
    ASSERT_NE(dynamic_cast<ForeignPeer*>(over.getPeer()), nullptr);
    for (auto p : {juce::Point<int>{1, 1}, {100, 50}, {199, 99}})
        EXPECT_TRUE(window.peer().contains(p, true)) << p.toString();
    EXPECT_FALSE(window.peer().contains({200, 100}, true));
}

}  // namespace
}  // namespace kiv::toolkit
