// Starts JUCE's GUI side once for the program's cases and ends it, with its process-wide
// caches, after the last. Xlib is set up as the program's start-up does it.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "kiv/x11_process.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        kiv_x11_prepare_process();
        juce::initialiseJuce_GUI();
    }
    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::shutdownJuce_GUI();
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
