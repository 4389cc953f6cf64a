// A "jsoundfile" object and a folder of files for it, for the tests of the class.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/formats/format_bytes.h"
#include "formats/formats.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

using kiv::test::Bytes;

namespace {

// Gives each test a fresh temporary folder and a new "jsoundfile" object, and sends that object
// its messages by selector. Files get into the folder as raw bytes or through the layer's WAV
// writer, and are then handed to the object as a folder identifier plus a file name. Queries and
// float reads go to the same object, while the 16-bit sample check bypasses it and reads the file
// with JUCE's own WAV reader.
constexpr t_fourcc fourcc_of(const char (&t)[5])
{
    // Going through uint8_t keeps a char above 127 from sign-extending over the higher bytes. The
    // first character lands in the top byte, so "WAVE" gives 0x57415645.
    return (t_fourcc(uint8_t(t[0])) << 24) | (t_fourcc(uint8_t(t[1])) << 16) | (t_fourcc(uint8_t(t[2])) << 8) |
           t_fourcc(uint8_t(t[3]));
}

t_atom_long call_result(void* r)
{
    // The integer result travels in the pointer value itself, so it is converted and must not be
    // dereferenced.
    return reinterpret_cast<t_atom_long>(r);
}

class Jsoundfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = std::filesystem::temp_directory_path() / "kiv_jsoundfile_XXXXXX";
        // mkdtemp replaces the six X's in place, so the pattern holds the real folder name only
        // after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        x = static_cast<object*>(object_new(gensym("nobox"), gensym("jsoundfile")));
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override
    {
        object_free(x);
        std::filesystem::remove_all(folder);
    }

    std::string put(const std::string& name, const Bytes& bytes)
    {
        const std::string full = folder + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // flushed before the path is returned.
        std::ofstream(full, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return full;
    }

    // A WAV file of interleaved float frames written by the layer's writer.
    std::string wav(const std::string& name, int channels, const std::vector<float>& frames, int bits = 32)
    {
        const std::string full = folder + "/" + name;
        kiv::audio::WavFormat format;
        auto* out = new juce::FileOutputStream(juce::File(full));
        // The writer takes over the stream and is destroyed on return, which completes the file
        // before a test opens it.
        std::unique_ptr<juce::AudioFormatWriter> w(
            format.createWriterFor(out, 44100, static_cast<unsigned>(channels), bits, {}, 0));
        EXPECT_TRUE(w);
        // Six floats in two channels make 3 frames; a trailing partial frame is dropped.
        const int n = static_cast<int>(frames.size()) / channels;
        juce::AudioBuffer<float> b(channels, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                b.setSample(c, i, frames[static_cast<size_t>(i * channels + c)]);
        EXPECT_TRUE(w->writeFromAudioSampleBuffer(b, 0, n));
        return full;
    }

    // "open" of a file of the folder, through its path identifier.
    t_atom_long open(const std::string& name, void* method_x = nullptr)
    {
        short path = 0;
        char file[MAX_PATH_CHARS] = "";
        EXPECT_EQ(path_frompathname((folder + "/" + name).c_str(), &path, file), 0);
        return call_result(object_method(method_x ? method_x : x, gensym("open"), path, file, 0, 0));
    }

    std::vector<float> readfloats(t_atom_ulong first, t_atom_ulong count, int channels, float fill = 9.0f)
    {
        // One float more than requested keeps the fill value unless the read overruns: 3 frames of
        // 2 channels give 7 floats, and the last should still be 9. A channel count of zero or
        // less is sized as one.
        std::vector<float> out(static_cast<size_t>(count) * static_cast<size_t>(std::max(channels, 1)) + 1, fill);
        object_method(x, gensym("readfloats"), out.data(), first, count, channels);
        return out;
    }

    t_atom_long ask(const char* selector) { return call_result(object_method(x, gensym(selector))); }

    // The folder's path identifier.
    short folder_path() const
    {
        short path = 0;
        char file[MAX_PATH_CHARS] = "";
        EXPECT_EQ(path_frompathname(folder.c_str(), &path, file), 0);
        return path;
    }

    // Binds the file of the folder, existing or not, as an "open" does before it reads.
    void bind(const std::string& name) { object_method(x, gensym("open"), folder_path(), name.c_str(), 0, 0); }

    // The 16-bit samples of a WAV file of the folder, as its reader gives them.
    std::vector<int> samples16(const std::string& name, int channel = 0)
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> r(
            format.createReaderFor(new juce::FileInputStream(juce::File(folder + "/" + name)), true));
        if (!r)
            return {};
        const int n = static_cast<int>(r->lengthInSamples);
        std::vector<std::vector<int>> channels(r->numChannels, std::vector<int>(static_cast<size_t>(n)));
        std::vector<int*> dest;
        for (auto& c : channels)
            dest.push_back(c.data());
        r->read(dest.data(), static_cast<int>(dest.size()), 0, n, false);
        std::vector<int> out;
        // JUCE left-justifies integer samples in 32 bits, so a stored 3 arrives as 196608 and the
        // shift brings back 3.
        for (int v : channels[static_cast<size_t>(channel)])
            out.push_back(v >> 16);
        return out;
    }

    std::string folder;
    object* x = nullptr;
};

}  // namespace
