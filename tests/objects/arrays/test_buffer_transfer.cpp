// array.tobuffer and array.frombuffer on buffers of a fake provider.
#include <gtest/gtest.h>

#include <thread>

#include "arrays_test_support.h"
#include "fake_buffer.h"

namespace kiv::test {
namespace {

// A buffer of frames x channels filled with -1, a box writing into it, and what follows.
struct WriteCase {
    long frames;
    long channels;
    std::string box;
    std::vector<Step> steps;
    Log sent;
    std::vector<float> samples;  // the whole block afterwards, frame by frame
    std::string error;           // the first error posted, "" for none
};

void run_write_cases(const std::vector<WriteCase>& cases)
{
    for (const WriteCase& c : cases) {
        const NamedBuffer buffer("wb", c.frames, c.channels);
        buffer.fill(-1);
        console().take();
        OpBox x(c.box);
        if (!x.box)
            continue;
        for (const Step& s : c.steps)
            send(x.box, s.message.c_str(), s.inlet);
        EXPECT_EQ(x.take(), c.sent) << c.box;
        EXPECT_EQ(buffer.samples(), c.samples) << c.box;
        EXPECT_EQ(console().first_error(), c.error) << c.box;
    }
}

TEST(ArrayToBuffer, WritesWithinTheBuffer)
{
    const std::vector<float> untouched(4, -1);
    run_write_cases({
        {4, 1, "array.tobuffer wb", {M("list 1 2 3 4 5 6 7 8 9 10")}, {"0: 1"}, {1, 2, 3, 4}, ""},
        {4, 1, "array.tobuffer wb", {M("frameoffset 4"), M("list 1 2")}, {"0: 0"}, untouched,
         "bad offset, buffer is too short"},
        {4, 1, "array.tobuffer wb @frameoffset 2", {M("list 1 2 3")}, {"0: 1"}, {-1, -1, 1, 2}, ""},
        {4, 1, "array.tobuffer wb @framelength 2", {M("list 1 2 3")}, {"0: 1"}, {1, 2, -1, -1}, ""},
        {4, 1, "array.tobuffer wb @framelength 0", {M("list 1 2 3")}, {"0: 1"}, untouched, ""},
        // Every second sample, starting with the second.
        {3, 2, "array.tobuffer wb @channelstart 1", {M("list 1 2 3")}, {"0: 1"}, {-1, 1, -1, 2, -1, 3}, ""},
        {2, 2, "array.tobuffer wb @channelstart 2", {M("list 1 2")}, {"0: 0"}, {-1, -1, -1, -1},
         "bad channel start, buffer is too short"},
        {3, 1, "array.tobuffer wb", {M("list 1 foo 2.5")}, {"0: 1"}, {1, 0, 2.5}, ""},
        // Nothing can be written into a buffer without channels or frames.
        {4, 0, "array.tobuffer wb", {M("list 1 2")}, {"0: 0"}, {}, ""},
        {0, 2, "array.tobuffer wb", {M("list 1 2")}, {"0: 0"}, {}, ""},
        // No buffer of the name, or no name.
        {4, 1, "array.tobuffer other", {M("list 1 2")}, {"0: 0"}, untouched, ""},
        {4, 1, "array.tobuffer", {M("list 1 2")}, {"0: 0"}, untouched, ""},
    });
}

TEST(ArrayToBuffer, NestedArraysAreChannels)
{
    const NamedArray two(R"([[1, 2], [3, 4, 5]])");
    const NamedArray mixed(R"([[1], 2])");
    run_write_cases({
        {3, 2, "array.tobuffer wb", {two.to()}, {"0: 1"}, {1, 3, 2, 4, -1, 5}, ""},
        // Channels past the buffer's are left out.
        {3, 1, "array.tobuffer wb", {two.to()}, {"0: 1"}, {1, 2, -1}, ""},
        {3, 1, "array.tobuffer wb", {mixed.to()}, {"0: 0"}, {-1, -1, -1},
         "bad format of input array, only values or arrays are permitted"},
    });
}

TEST(ArrayToBuffer, ResizeFitsTheBufferToTheData)
{
    const NamedArray two(R"([[1, 2], [3, 4, 5, 6, 7]])");
    run_write_cases({
        // A resized block starts at 0.
        {5, 2, "array.tobuffer wb @resize 1", {M("list 1 2 3")}, {"0: 1"}, {1, 2, 3}, ""},
        {4, 1, "array.tobuffer wb @resize 1 @channelstart 1", {M("list 1 2 3")}, {"0: 1"}, {0, 1, 0, 2, 0, 3}, ""},
        // Frames 2 to 4 of the first channel are not written.
        {4, 1, "array.tobuffer wb @resize 1", {two.to()}, {"0: 1"}, {1, 3, 2, 4, 0, 5, 0, 6, 0, 7}, ""},
        {2, 1, "array.tobuffer wb @resize 1", {M("list 8 9")}, {"0: 1"}, {8, 9}, ""},
    });
}

TEST(ArrayToBuffer, TheBuffersOwnSizeLimitsTheWrite)
{
    // A buffer that cannot be resized, or whose samples cannot be had.
    const NamedBuffer buffer("wb", 2, 1);
    buffer.fill(-1);
    buffer.b->refuse_resize = true;
    OpBox x("array.tobuffer wb @resize 1");
    send(x.box, "list 1 2 3 4 5");
    EXPECT_EQ(x.take(), Log{"0: 1"});
    EXPECT_EQ(buffer.samples(), (std::vector<float>{1, 2}));
    EXPECT_EQ(buffer.b->resizes, 1);
    // No buffer reaches past the largest offset.
    console().take();
    OpBox far("array.tobuffer wb @resize 1 @frameoffset 9223372036854775807");
    send(far.box, "list 1 2");
    EXPECT_EQ(far.take(), Log{"0: 0"});
    EXPECT_EQ(console().first_error(), "bad offset, buffer is too short");
    EXPECT_EQ(buffer.samples(), (std::vector<float>{1, 2}));
    buffer.b->refuse_lock = true;
    const long dirty = buffer.b->dirty;
    send(x.box, "bang");
    EXPECT_EQ(x.take(), Log{"0: 0"});
    EXPECT_EQ(buffer.b->dirty, dirty + 1);
}

TEST(ArrayToBuffer, AResizingWriteOffTheMainThreadIsDeferred)
{
    const NamedBuffer buffer("wb", 2, 1);
    // The array is stored while the box names no buffer yet.
    OpBox x("array.tobuffer @resize 1");
    send(x.box, "list 4 5 6");
    EXPECT_EQ(x.take(), Log{"0: 0"});
    send(x.box, "buffername wb");
    std::thread other([&x] { object_method(x.box, gensym("bang")); });
    other.join();
    EXPECT_EQ(x.take(), Log{});
    EXPECT_TRUE(buffer.b->resized_off_main);
    sched_dequeue();
    EXPECT_EQ(x.take(), Log{"0: 1"});
    EXPECT_EQ(buffer.samples(), (std::vector<float>{4, 5, 6}));
}

// A 3-frame, 2-channel buffer holding 0 to 5 in order, and a reading box.
struct ReadCase {
    std::string box;
    Log sent;
    std::string error;
};

TEST(ArrayFromBuffer, ReadsChannelsIntoArrays)
{
    const NamedBuffer buffer("rb", 3, 2);
    for (long i = 0; i < 6; ++i)
        buffer.b->samples[i] = static_cast<float>(i);
    const std::vector<ReadCase> cases = {
        {"array.frombuffer rb", {"1: 2", "0: [[0. 2. 4.] [1. 3. 5.]]"}, ""},
        {"array.frombuffer rb @channelcount 1 @flatsinglechannel 1", {"1: 1", "0: [0. 2. 4.]"}, ""},
        {"array.frombuffer rb @channelcount 1", {"1: 1", "0: [[0. 2. 4.]]"}, ""},
        {"array.frombuffer rb @frameoffset 1 @framelength 5 @channelstart 1", {"1: 1", "0: [[3. 5.]]"}, ""},
        {"array.frombuffer rb @channelcount 9 @framelength 0", {"1: 2", "0: [[] []]"}, ""},
        {"array.frombuffer rb @channelstart 2", {}, "bad channel start"},
        {"array.frombuffer rb @frameoffset 3", {}, "bad frame offset"},
        {"array.frombuffer other", {}, ""},
    };
    for (const ReadCase& c : cases) {
        console().take();
        OpBox x(c.box);
        send(x.box, "bang");
        EXPECT_EQ(x.take(), c.sent) << c.box;
        EXPECT_EQ(console().first_error(), c.error) << c.box;
    }
    // Samples that cannot be had give an empty array, the count still sent.
    buffer.b->refuse_lock = true;
    OpBox x("array.frombuffer rb");
    send(x.box, "bang");
    EXPECT_EQ(x.take(), (Log{"1: 2", "0: []"}));
}

TEST(ArrayFromBuffer, AttributesAndHoverTexts)
{
    void* x = make_box("array.frombuffer", "rb @channelstart -4 @framelength -7");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getsym(x, gensym("buffername")), gensym("rb"));
    EXPECT_EQ(object_attr_getlong(x, gensym("channelstart")), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("framelength")), -1);
    EXPECT_EQ(object_attr_getlong(x, gensym("channelcount")), -1);
    object_free(x);
    expect_hover_texts("array.frombuffer", "", {{1, 0, "messages in"}, {2, 0, "array out"}, {2, 1, "channel count out"}});
    expect_hover_texts("array.tobuffer", "", {{1, 0, "array, messages in"}, {2, 0, "bang on successful buffer write"}});
}

// In a process of its own: the provider's functions, once found, are kept.
TEST(ArrayBufferUnresolved, NothingHappensBeforeTheEngineIsThere)
{
    for (const char* box : {"array.frombuffer rb", "array.tobuffer rb"}) {
        console().take();
        OpBox x(box);
        send(x.box, "bang");
        EXPECT_EQ(x.take(), Log{}) << box;
        EXPECT_EQ(console().first_error(), "can't resolve Zuk methods") << box;
    }
}

}  // namespace
}  // namespace kiv::test
