// "rewriteloop": a loop-recorded file rewritten through the temporary folder so that it begins
// at its loop point. The file is replaced only when the whole copy was written.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/juce_text.h"
#include "sndfile/jsoundfile.h"
#include "sndfile/type_writer.h"

namespace kiv::audio {

namespace {

constexpr int kLoopOutputBufferBytes = 32768;
constexpr int kLoopChunkFrames = 4096;

// Integer samples as float bit patterns or the other way round, for a writer that takes the other kind.
void convert_kind(std::vector<std::vector<int>>& chunk, int frames, bool toFloat)
{
    for (auto& channel : chunk)
        for (int i = 0; i < frames; ++i) {
            int& v = channel[static_cast<size_t>(i)];
            if (toFloat) {
                const float f = static_cast<float>(v) / 2147483648.0f;
                std::memcpy(&v, &f, sizeof f);
            } else {
                float f;
                std::memcpy(&f, &v, sizeof f);
                const double d = std::clamp(static_cast<double>(f), -1.0, 1.0) * 2147483647.0;
                v = static_cast<int>(d);
            }
        }
}

// Frames [from, to) of the reader through the writer, in chunks.
bool copy_frames(ExtReader& reader, juce::AudioFormatWriter& writer, juce::int64 from, juce::int64 to)
{
    const int channels = static_cast<int>(reader.numChannels);
    std::vector<std::vector<int>> chunk(static_cast<size_t>(channels), std::vector<int>(kLoopChunkFrames));
    std::vector<int*> dest;
    for (auto& c : chunk)
        dest.push_back(c.data());
    dest.push_back(nullptr);
    const bool convert = reader.usesFloatingPointData != writer.isFloatingPoint();
    for (juce::int64 at = from; at < to; at += kLoopChunkFrames) {
        const int n = static_cast<int>(std::min<juce::int64>(kLoopChunkFrames, to - at));
        if (!reader.read(dest.data(), channels, at, n, false))
            return false;
        if (convert)
            convert_kind(chunk, n, writer.isFloatingPoint());
        if (!writer.write(const_cast<const int**>(dest.data()), n))
            return false;
    }
    return true;
}

// The rotated copy of the open file written to temp; false when any step fails.
bool write_rotated(t_jsoundfile* x, const juce::File& temp, juce::int64 start)
{
    temp.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream>(temp, kLoopOutputBufferBytes);
    if (out->failedToOpen() || !out->setPosition(0))
        return false;
    ExtReader& reader = *x->reader;
    const WriterRequest request{x->filetype, reader.sampleRate, static_cast<int>(reader.numChannels),
                                static_cast<int>(reader.bitsPerSample), reader.usesFloatingPointData};
    bool canLoop = false;
    std::unique_ptr<juce::AudioFormatWriter> writer = make_type_writer(request, out.get(), &canLoop);
    if (!writer)
        return false;
    out.release();
    const juce::int64 length = reader.lengthInSamples;
    const bool ok = copy_frames(reader, *writer, start, length) && copy_frames(reader, *writer, 0, start);
    writer.reset();  // completes the file
    return ok;
}

}  // namespace

t_atom_long jsoundfile_rewriteloop(t_jsoundfile* x, const char* name, short path, t_atom_long start)
{
    if (jsoundfile_open(x, path, name, 0, 0) != 0 || !x->reader)
        return -1;
    const short temppath = path_tempfolder();
    char full[MAX_PATH_CHARS] = "";
    if (start < 0 || start >= x->reader->lengthInSamples || temppath == 0 ||
        path_toabsolutesystempath(temppath, name, full) != 0) {
        jsoundfile_close(x);
        return -1;
    }
    const juce::File temp(kiv::utf8_string(full));
    const bool written = write_rotated(x, temp, start);
    jsoundfile_close(x);
    if (!written || path_movefile(temppath, name, path, name) != 0) {
        temp.deleteFile();
        return -1;
    }
    return 0;
}

}  // namespace kiv::audio
