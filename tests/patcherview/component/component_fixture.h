// A view's editor at 400 by 300 pixels, shown on the desktop when a case needs it, with a
// listener that records the events it gets.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/view_doubles.h"

namespace kiv::test {

using kiv::patcherview::PatcherComponent;
using kiv::patcherview::PatcherComponentListener;

class RecordingListener : public PatcherComponentListener {
public:
    RecordingListener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void sizeBoxEnd(juce::Component*) override { log_.push_back(name_ + " sizeBoxEnd"); }
    void movedBox(juce::Component*) override { log_.push_back(name_ + " movedBox"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

class ComponentTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        view = box_view();
        ASSERT_NE(view, nullptr);
        c = view->component;
        c->setSize(400, 300);
    }
    void TearDown() override
    {
        if (window)
            window->removeChildComponent(c);
        window.reset();
        if (view)
            object_free(view);
        // The fades the case started (freed boxes fade out) end with it: while the desktop
        // animates, an editor puts off fitting its canvas, and the next case's would wait.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(true);
        ViewTest::TearDown();
    }

    // Puts the editor in a window on the desktop, so that it is showing.
    void show()
    {
        window = std::make_unique<juce::Component>();
        window->setBounds(0, 0, 400, 300);
        window->addAndMakeVisible(c);
        window->addToDesktop(0);
        window->setVisible(true);
        ASSERT_TRUE(c->isShowing());
    }

    tbox* boxAt(double x, double y, double w = 60, double h = 22)
    {
        Spec s;
        s.x = x, s.y = y, s.w = w, s.h = h;
        return box(s);
    }

    // Moves the box by so much on the canvas and runs what that queues.
    static void moveBy(tbox* b, double dx, double dy)
    {
        t_rect r{};
        jbox_get_rect_for_sym(reinterpret_cast<object*>(b), sym("patching_rect"), &r);
        r.x += dx, r.y += dy;
        jbox_set_rect_for_sym(reinterpret_cast<object*>(b), sym("patching_rect"), &r);
        pump();
    }

    juce::Point<int> viewPosition() { return c->getViewport()->getViewPosition(); }
    juce::Point<int> worldOffset() { return c->getZoomController()->worldOffset; }
    juce::Rectangle<int> canvasSize() { return c->getCanvas().getLocalBounds(); }

    // Runs the message loop until a message posted now has been handled: the messages posted
    // before it have been handled by then.
    static bool runPosted()
    {
        auto handled = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([handled] { *handled = true; });
        for (int i = 0; i < 2000 && !*handled; ++i)  // ten seconds at most
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return *handled;
    }

    // Runs the message loop until the viewport's scroll animation has ended.
    std::vector<juce::Point<int>> runAnimation()
    {
        std::vector<juce::Point<int>> positions{viewPosition()};
        for (int i = 0; i < 2000 && c->getViewport()->isAnimating(); ++i) {  // ten seconds at most
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            if (viewPosition() != positions.back())
                positions.push_back(viewPosition());
        }
        return positions;
    }

    t_patcherview* view = nullptr;
    PatcherComponent* c = nullptr;
    std::unique_ptr<juce::Component> window;
};

}  // namespace kiv::test
