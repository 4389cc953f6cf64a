// The layout a plain-C external compiles against, and a class made and called from C.
#include <gtest/gtest.h>

#include <cstddef>

#include "kiv/kernel.h"
#include "layout_probe.h"
#include "object_test_support.h"

namespace {

TEST(PluginLayout, SizesAndOffsetsSeenFromC)
{
    kiv_layout l{};
    kiv_layout_probe(&l);
    EXPECT_EQ(l.object_size, 32u);
    EXPECT_EQ(l.object_tiny_size, 16u);
    const std::size_t object_offsets[] = {0, 8, 16, 24};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(l.object_offsets[i], object_offsets[i]) << "object field " << i;
    EXPECT_EQ(l.atom_size, 16u);
    EXPECT_EQ(l.atom_word_offset, 8u);
    EXPECT_EQ(l.messlist_size, 24u);
    const std::size_t messlist_offsets[] = {0, 8, 16};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(l.messlist_offsets[i], messlist_offsets[i]) << "entry field " << i;
    EXPECT_EQ(l.method_object_size, 56u);
    EXPECT_EQ(l.class_size, 152u);
    // name, reserved, free_method, instance_size, tiny, no_leftmost_inlet, file_name,
    // constructor, menu_method, flags, message_count, message_list, attributes, extra,
    // obex_offset, method_table, three attribute caches, superclass.
    const std::size_t class_offsets[] = {0,  8,  16, 24, 32,  33,  40,  48,  56,  64,
                                         72, 80, 88, 96, 104, 112, 120, 128, 136, 144};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(l.class_offsets[i], class_offsets[i]) << "class field " << i + 1;
}

TEST(PluginLayout, ClassMadeInCAnswersThroughObjectMethod)
{
    void* x = c_probe_new();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), gensym("cprobe"));
    auto r = reinterpret_cast<t_atom_long>(object_method(x, gensym("mix"), 1, 1, 1, 1, 1, 1, 1, 1));
    EXPECT_EQ(r, 255);
    EXPECT_EQ(object_method(x, gensym("name")), gensym("cprobe"));
    void* y = object_new(gensym("nobox"), gensym("cprobe"));
    EXPECT_EQ(object_class(y), object_class(x));
    EXPECT_EQ(object_free(x), 0);
    EXPECT_EQ(object_free(y), 0);
}

}  // namespace
