// The set-up of the MIDI classes: a fixed order, each step making the class it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midiio/midiio_internal.h"
#include "objects/objects_test_support.h"

namespace {

TEST(MidiSetup, StepsRunInTheirFixedOrderAndMakeTheirClass)
{
    // The order is part of the check: it is not quite alphabetical, with "midiout" coming after
    // "noteout".
    const std::vector<std::string> expected = {
        "bendin",  "bendout",   "ctlin", "ctlout", "midiformat", "midiin", "notein", "noteout", "midiout",
        "midiparse", "pgmin", "pgmout", "polyin", "polyout",    "rtin",   "sysexin", "touchin", "touchout"};
    int count = 0;
    const kiv::midi::MidiSetupStep* steps = kiv::midi::midi_setup_steps(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(steps[i].name);
        // Looked up by the step's own name, so a step that makes a class under another name fails
        // here.
        EXPECT_NE(class_findbyname(gensym("box"), gensym(steps[i].name)), nullptr) << steps[i].name;
    }
    EXPECT_EQ(names, expected);
    // "xmidiin" has no step of its own name, but the class must exist all the same.
    EXPECT_NE(class_findbyname(gensym("box"), gensym("xmidiin")), nullptr);
}

}  // namespace
