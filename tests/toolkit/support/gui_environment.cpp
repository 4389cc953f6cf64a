// Starts JUCE's GUI side once for the program's cases and ends it, with its process-wide
// caches, after the last. JUCE leaves Xlib's thread support and error handler alone outside an
// application object; a test program sets them up as the application does (X errors, such as
// a bare server's missing window-manager atoms, are not fatal).
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        XInitThreads();
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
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
