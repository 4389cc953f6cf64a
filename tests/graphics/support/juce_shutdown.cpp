// Frees JUCE's process-wide caches (typefaces and the like) once every test has run, so that
// JUCE's own leak check at exit finds nothing left.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace {

class JuceShutdown : public ::testing::Environment {
public:
    void TearDown() override { juce::DeletedAtShutdown::deleteAll(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new JuceShutdown);

}  // namespace
