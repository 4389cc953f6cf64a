/*
 * Checks that patcherview_initjuce builds the tooltip window, the default look, the mouse object
 * resolver and the bridge from toolkit events to kernel contexts, and that patcherview_uninitjuce
 * takes them down in a fixed order. The fixture fills the neighbour hooks before start-up with a
 * look that logs its own deletion and a menu hook that logs what still exists when it runs. Both
 * write to one shared log, whose order the shutdown test compares.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "juceinit/toolkit_setup.h"
#include "kiv/eventcontext.h"
#include "kiv/jbridges.h"
#include "kiv/jpatcherview.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/x11_process.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// Shared by the menu hook and the look's destructor for the whole process, so SetUp has to empty
// it before each test.
std::vector<std::string>& steps()
{
    static std::vector<std::string> s;
    return s;
}

class AppLook : public juce::LookAndFeel_V4 {
public:
    ~AppLook() override { steps().push_back("look and feel deleted"); }
};

class ToolkitSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(layer.patcher, 0);
        kiv_x11_prepare_process();
        steps().clear();
        auto& n = kiv::patcherview::neighbours();
        n.make_look_and_feel = []() -> juce::LookAndFeel* { return new AppLook; };
        // A suffix is added for each part still present, so a wrong shutdown order changes the
        // logged string itself.
        n.shutdown_system_menus = [] {
            // The tooltip window and the event bridge are gone, the look and feel not yet.
            steps().push_back(std::string("menus shut down") +
                              (kiv::patcherview::tooltip_window() ? " with tooltips" : "") +
                              (kiv::patcherview::event_context_listener() ? " with bridge" : "") +
                              (dynamic_cast<AppLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()) ? " with look"
                                                                                                   : ""));
        };
    }
    // Empties the hooks, so tests that run later in the process do not get this look or write to
    // this log.
    void TearDown() override { kiv::patcherview::neighbours() = {}; }

    PatcherLayer layer;
};

TEST_F(ToolkitSetup, MakesTheTooltipWindowTheLookAndTheEventBridge)
{
    patcherview_initjuce();
    juce::TooltipWindow* tips = kiv::patcherview::tooltip_window();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->getParentComponent(), nullptr);
    EXPECT_NE(dynamic_cast<AppLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    // jmouse_getobject can name box views and editors from start-up on.
    const t_jmouse_objectresolver resolver = jmouse_setobjectresolver(nullptr);
    EXPECT_NE(resolver, nullptr);
    // The setter returns the previous resolver, so reading it meant replacing it with null; it
    // goes back in before the toolkit is used further.
    jmouse_setobjectresolver(resolver);

    // Each kind of toolkit event runs inside a kernel context of its own kind.
    using Type = juce::EventContextListener::EventContextType;
    struct Case {
        Type type;
        t_atom_long kind;
    };
    // Only its address counts: it goes in as the native event and must come back as the context's
    // data.
    int data = 0;
    for (Case c : {Case{Type::mouse, 0x200}, Case{Type::keyboard, 0x300}, Case{Type::menuOrCommand, 0x100},
                   Case{Type::paint, 0x302}, Case{Type::window, 0x303}, Case{Type::asyncMessage, 0},
                   Case{Type::timer, 0}}) {
        SCOPED_TRACE(int(c.type));
        {
            // The context opens in this object's constructor and closes in its destructor, so the
            // inner braces end it before the check that none is left.
            const juce::MessageManager::ScopedEventContext context(c.type, &data);
            t_eventcontext* ec = eventcontext_get();
            ASSERT_NE(ec, nullptr);
            EXPECT_EQ(ec->kind, 2);
            EXPECT_EQ(ec->variant, c.kind);
            EXPECT_EQ(ec->value, 0);
            EXPECT_EQ(ec->data, &data);
        }
        EXPECT_EQ(eventcontext_get(), nullptr);
    }
    patcherview_uninitjuce();
}

TEST_F(ToolkitSetup, ShutDownUndoesItInOrder)
{
    patcherview_initjuce();
    patcherview_uninitjuce();
    EXPECT_EQ(steps(), (std::vector<std::string>{"menus shut down with look", "look and feel deleted"}));
    EXPECT_EQ(kiv::patcherview::tooltip_window(), nullptr);
    EXPECT_EQ(kiv::patcherview::event_context_listener(), nullptr);
    EXPECT_EQ(jmouse_setobjectresolver(nullptr), nullptr);
    // Toolkit events no longer open kernel contexts.
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::MessageManager::ScopedEventContext context(juce::EventContextListener::mouse);
    EXPECT_EQ(eventcontext_get(), nullptr);
}

}  // namespace
}  // namespace kiv::test
