// "jsoundfile"'s playback: blocks rendered from the file through the playback chain, the
// end-of-playback callback, speed, position, the outputs the caller gives, and no allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <limits>

#include "audio/formats/jsoundfile_fixture.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*)) __attribute__((weak));

namespace {

thread_local bool t_playsamples_counting = false;
std::atomic<long> g_playsamples_allocations{0};

void count_playsamples_allocation(const volatile void*, size_t)
{
    if (t_playsamples_counting)
        ++g_playsamples_allocations;
}
void count_playsamples_nothing(const volatile void*) {}

void count_end(object* owner)
{
    ++*reinterpret_cast<int*>(owner);
}

class JsoundfilePlayback : public Jsoundfile {
protected:
    // Opens a ramp (frame i: i/32768 in every channel) with a playback buffer.
    void open_ramp(int frames, int channels, int buffer)
    {
        std::vector<float> samples(static_cast<size_t>(frames * channels));
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                samples[static_cast<size_t>(i * channels + c)] = static_cast<float>(i) / 32768.0f;
        wav("ramp.wav", channels, samples, 16);
        ASSERT_EQ(call_result(object_method(x, gensym("open"), folder_path(), "ramp.wav", -1, buffer)), 0);
        const double rate = 44100;
        object_method(x, gensym("preparetoplay"), 256u, &rate);
        object_method(x, gensym("setcallback"), reinterpret_cast<object*>(&ends), &count_end);
    }

    // Plays blocks of n samples into k outputs filled with 9 beforehand.
    void play(unsigned k, unsigned n)
    {
        outs.assign(k, std::vector<double>(n, 9.0));
        pointers.clear();
        for (auto& o : outs)
            pointers.push_back(o.data());
        object_method(x, gensym("playsamples"), k, n, pointers.data());
    }

    // Blocks of 256 played until the callback comes (at most limit).
    int blocks_to_end(int limit)
    {
        const int before = ends;
        for (int i = 1; i <= limit; ++i) {
            play(1, 256);
            if (ends != before)
                return i;
        }
        return -1;
    }

    int ends = 0;
    std::vector<std::vector<double>> outs;
    std::vector<double*> pointers;
};

}  // namespace

TEST_F(JsoundfilePlayback, WithoutAChainBlocksAreSilent)
{
    wav("ramp.wav", 1, {0.5f, 0.5f, 0.5f}, 16);
    ASSERT_EQ(call_result(object_method(x, gensym("open"), folder_path(), "ramp.wav", -1, 0)), 0);
    object_method(x, gensym("start"));
    play(2, 16);
    EXPECT_EQ(outs, std::vector<std::vector<double>>(2, std::vector<double>(16, 0.0)));
    double position = 5;
    object_method(x, gensym("getposition"), &position);
    EXPECT_EQ(position, 0.0);
}

TEST_F(JsoundfilePlayback, BlocksPlayTheFileAndTheEndIsToldOncePerStart)
{
    open_ramp(1000, 1, 256);
    object_method(x, gensym("start"));
    play(1, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(outs[0][static_cast<size_t>(i)], i / 32768.0, 1e-6) << i;
    double position = 0;
    object_method(x, gensym("getposition"), &position);
    EXPECT_GT(position, 0.2);
    EXPECT_LT(position, 0.5);
    EXPECT_GT(blocks_to_end(20), 0);
    EXPECT_EQ(ends, 1);
    for (int i = 0; i < 5; ++i)
        play(1, 256);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(outs[0], std::vector<double>(256, 0.0));
    // Again from frame 0, and told again at the end.
    object_method(x, gensym("start"));
    play(1, 256);
    EXPECT_NEAR(outs[0][100], 100 / 32768.0, 1e-6);
    EXPECT_GT(blocks_to_end(20), 0);
    EXPECT_EQ(ends, 2);
    // A looping file has no end.
    object_method(x, gensym("loop"), 1);
    object_method(x, gensym("start"));
    EXPECT_EQ(blocks_to_end(20), -1);
}

TEST_F(JsoundfilePlayback, AnEmptyFileEndsAtOnceEvenWhenLooping)
{
    wav("empty.wav", 1, {}, 16);
    ASSERT_EQ(call_result(object_method(x, gensym("open"), folder_path(), "empty.wav", -1, 64)), 0);
    object_method(x, gensym("setcallback"), reinterpret_cast<object*>(&ends), &count_end);
    object_method(x, gensym("loop"), 1);
    object_method(x, gensym("start"));
    play(1, 64);
    EXPECT_EQ(outs[0], std::vector<double>(64, 0.0));
    double position = 5;
    object_method(x, gensym("getposition"), &position);
    EXPECT_EQ(position, 0.0);
    play(1, 64);
    EXPECT_EQ(ends, 1);
}

TEST_F(JsoundfilePlayback, SpeedTwoReachesTheEndInHalfTheBlocks)
{
    open_ramp(25600, 1, 256);
    object_method(x, gensym("start"));
    const int normal = blocks_to_end(400);
    const double twice = 2.0;
    object_method(x, gensym("speed"), &twice);
    object_method(x, gensym("start"));
    const int fast = blocks_to_end(400);
    EXPECT_NEAR(normal, 100, 2);
    EXPECT_NEAR(fast, 50, 2);
    // Ratios below 0 or not finite are not taken (an infinite one would never finish a block).
    for (double odd : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(odd);
        object_method(x, gensym("speed"), &odd);
        object_method(x, gensym("start"));
        EXPECT_NEAR(blocks_to_end(400), 50, 2);
    }
}

TEST_F(JsoundfilePlayback, OnlyTheOutputsGivenAreWritten)
{
    open_ramp(4096, 2, 256);
    object_method(x, gensym("start"));
    // One output for a stereo buffer: the array holds one pointer, and one is written.
    play(1, 256);
    EXPECT_NEAR(outs[0][10], 10 / 32768.0, 1e-6);
    // Three outputs: the third is silent.
    play(3, 256);
    EXPECT_NEAR(outs[1][10], 266 / 32768.0, 1e-6);
    EXPECT_EQ(outs[2], std::vector<double>(256, 0.0));
    // A block longer than the buffer is rendered in pieces that stay inside it.
    play(2, 600);
    EXPECT_NEAR(outs[0][0], 512 / 32768.0, 1e-6);
    EXPECT_NEAR(outs[1][599], 1111 / 32768.0, 1e-6);
}

TEST_F(JsoundfilePlayback, PlaysamplesAllocatesNothing)
{
    if (!__sanitizer_install_malloc_and_free_hooks)
        GTEST_SKIP() << "no allocator hook in this build";
    static const bool hooked =
        __sanitizer_install_malloc_and_free_hooks(&count_playsamples_allocation, &count_playsamples_nothing) != 0;
    ASSERT_TRUE(hooked);
    // A WAV file, and a headerless one read at the raw defaults.
    Bytes raw;
    for (uint32_t i = 0; i < 44100; ++i)
        kiv::test::put_be(raw, i << 16, 4);
    put("ramp.raw", raw);
    for (const char* name : {"ramp.wav", "ramp.raw"}) {
        SCOPED_TRACE(name);
        if (name == std::string("ramp.wav"))
            open_ramp(44100, 2, 256);
        else
            ASSERT_EQ(call_result(object_method(x, gensym("open"), folder_path(), name, 2, 256)), 0);
        object_method(x, gensym("start"));
        play(2, 256);
        std::vector<double> left(256), right(256);
        double* out[2] = {left.data(), right.data()};
        g_playsamples_allocations = 0;
        t_playsamples_counting = true;
        for (int i = 0; i < 100; ++i)
            object_method(x, gensym("playsamples"), 2u, 256u, out);
        t_playsamples_counting = false;
        EXPECT_EQ(g_playsamples_allocations, 0);
        // Frame 25600 (one step less in the 16-bit file, whose full scale is 2^31 - 1).
        EXPECT_NEAR(left[0], 25600 / 32768.0, 1.5 / 32768.0);
    }
    // The count sees what it looks for.
    t_playsamples_counting = true;
    delete new int(1);
    t_playsamples_counting = false;
    EXPECT_EQ(g_playsamples_allocations, 1);
}
