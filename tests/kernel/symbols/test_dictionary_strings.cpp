// String values stored in a dictionary by a process that has not made a string yet: the first
// store makes the string class. Its own program has no start-up that makes the class earlier.
#include <gtest/gtest.h>

#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

TEST(DictionaryStrings, TheFirstStringStoredIsKept)
{
    t_dictionary* d = dictionary_new();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(dictionary_appendstring(d, gensym("s"), "first words"), 0);
    const char* text = nullptr;
    ASSERT_EQ(dictionary_getstring(d, gensym("s"), &text), 0);
    EXPECT_STREQ(text, "first words");
    EXPECT_EQ(dictionary_appendstring(nullptr, gensym("s"), "x"), -1);
    object_free(d);
}
