// Start-up of the objects layer: after the kernel, its box classes are in "box".
#include <gtest/gtest.h>

#include "objects/objects_test_support.h"

namespace kiv::test {
namespace {

TEST(ObjectsInit, RegistersTheBoxClassesOnce)
{
    symbol* box = gensym("box");
    kivclass* classes[3];
    const char* names[3] = {"expr", "if", "random"};
    for (int i = 0; i < 3; ++i) {
        classes[i] = class_findbyname(box, gensym(names[i]));
        EXPECT_NE(classes[i], nullptr) << names[i];
    }
    EXPECT_EQ(kiv_objects_init(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(class_findbyname(box, gensym(names[i])), classes[i]) << names[i];
}

}  // namespace
}  // namespace kiv::test
