// The partial read and the read that fills missing channels.
#include "formats/ext_reader.h"

#include <algorithm>
#include <cstring>

namespace kiv::audio {

// Fits reads of any start and channel count onto a reader's readSamples. The integer
// readSomeIfNotAll writes leading silence, reads the rest through the virtual readPartialSamples,
// then fills channels the file lacks; the float overload runs it on the same memory and converts
// in place.
bool ExtReader::readPartialSamples(int* const* dest, int numDest, int destOffset, juce::int64 start, juce::int64* framesRead,
                                   int num)
{
    const bool ok = readSamples(dest, numDest, destOffset, start, num);
    if (framesRead)
        *framesRead = num;
    return ok;
}

bool ExtReader::readSomeIfNotAll(int* const* dest, int numDest, juce::int64 start, int num, juce::int64* framesRead,
                                 bool fill)
{
    if (num <= 0 || numDest <= 0)
        return true;
    int offset = 0;
    if (start < 0) {
        // With start -100 and num 512, 100 frames are zeroed and 412 are read from frame 0 at
        // offset 100. Taking the minimum in 64 bits keeps the cast in range.
        offset = static_cast<int>(std::min<juce::int64>(-start, num));
        for (int c = 0; c < numDest; ++c)
            if (dest[c])
                std::memset(dest[c], 0, sizeof(int) * static_cast<size_t>(offset));
        start = 0;
    }
    const int remaining = num - offset;
    if (remaining <= 0)
        return true;
    const int fileChannels = static_cast<int>(numChannels);
    if (!readPartialSamples(dest, std::min(fileChannels, numDest), offset, start, framesRead, remaining))
        return false;
    if (numDest > fileChannels) {
        const int* source = nullptr;
        if (fill) {
            // Searches down from the last file channel for a buffer the caller supplied: a stereo
            // file read into four channels copies dest[1] into 2 and 3, or dest[0] if dest[1] is
            // null.
            for (int c = std::min(fileChannels, numDest) - 1; c >= 1 && !source; --c)
                source = dest[c];
            if (!source)
                source = dest[0];
        }
        for (int c = std::max(fileChannels, 0); c < numDest; ++c) {
            if (!dest[c] || (fill && !source))
                continue;
            // The copy spans num, not remaining, so the leading silence is carried over too.
            if (source)
                std::memcpy(dest[c], source, sizeof(int) * static_cast<size_t>(num));
            else
                std::memset(dest[c], 0, sizeof(int) * static_cast<size_t>(num));
        }
    }
    return true;
}

bool ExtReader::readSomeIfNotAll(float* const* dest, int numDest, juce::int64 start, int num, juce::int64* framesRead,
                                 bool fill)
{
    if (!readSomeIfNotAll(reinterpret_cast<int* const*>(dest), numDest, start, num, framesRead, fill))
        return false;
    // Runs after the fill, so copied channels are still integers here and are scaled exactly once.
    if (!usesFloatingPointData)
        for (int c = 0; c < numDest; ++c)
            if (dest[c])
                juce::FloatVectorOperations::convertFixedToFloat(dest[c], reinterpret_cast<const int*>(dest[c]),
                                                                 1.0f / 2147483648.0f, num);
    return true;
}

}  // namespace kiv::audio
