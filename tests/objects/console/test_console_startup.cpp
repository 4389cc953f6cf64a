// Start-up as the program runs it (kernel, patcher layer, objects layer): the console boxes
// are made by name in "box", and the regular-expression class in "nobox".
#include <gtest/gtest.h>

#include "kiv/jpatcher.h"
#include "objects/objects_test_support.h"

namespace {

TEST(ConsoleStartup, BoxesAndTheRegexClassAreMadeByName)
{
    ASSERT_EQ(kiv_patcher_init(), 0);
    ASSERT_EQ(kiv_objects_init(), 0);
    for (const char* name : {"print", "error"}) {
        void* x = kiv::test::make_box(name, "");
        ASSERT_NE(x, nullptr) << name;
        EXPECT_STREQ(object_classname(x)->name, name);
        object_free(x);
    }
    void* re = object_new(gensym("nobox"), gensym("kivpcre"), "a+", nullptr);
    ASSERT_NE(re, nullptr);
    t_atomarray* matches = nullptr;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(re, gensym("execute"), "baa", &matches, nullptr)), 0);
    object_free(matches);
    object_free(re);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("printobj")), nullptr);
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("printobj")), nullptr);
}

}  // namespace
