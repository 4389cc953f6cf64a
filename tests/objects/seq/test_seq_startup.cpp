// Start-up: the objects layer registers the MIDI byte boxes and the sequencers in "box", once.
#include <gtest/gtest.h>

#include "objects/objects_test_support.h"

namespace kiv::test {
namespace {

TEST(SeqStartup, ClassesAreRegisteredOnce)
{
    const char* const names[] = {"midiformat", "midiparse", "seq", "follow"};
    kivclass* before[4];
    for (int i = 0; i < 4; ++i) {
        before[i] = class_findbyname(gensym("box"), gensym(names[i]));
        ASSERT_NE(before[i], nullptr) << names[i];
    }
    EXPECT_EQ(kiv_objects_init(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(class_findbyname(gensym("box"), gensym(names[i])), before[i]) << names[i];
        void* x = make_box(names[i], "");
        EXPECT_NE(x, nullptr) << names[i];
        object_free(x);
    }
}

}  // namespace
}  // namespace kiv::test
