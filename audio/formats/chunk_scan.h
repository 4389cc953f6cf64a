// The chunks the audio layer keeps beside JUCE's readers: an AIFF file's "INST" and "MARK"
// chunks as blocks in host byte order, and a WAV file's "clm " text.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kiv::audio {

struct AiffChunks {
    std::vector<unsigned char> instrument;  // 28 bytes, or empty
    std::vector<unsigned char> markers;     // 8-byte header and the body, or empty
};

// Walks the chunks of a "FORM" file from the stream's start; what is not there stays empty.
AiffChunks scan_aiff_chunks(juce::InputStream& in);

// False when an "INST" chunk claims more bytes than the stream holds (JUCE's AIFF reader would
// allocate the claimed length), or a "MARK" or "COMT" chunk more entries than the bytes of it the
// stream holds (JUCE's reader would read them all, past the chunk and the file, for seconds), or
// a "cate" chunk's body ends where JUCE's tag test reads past it.
bool aiff_chunks_fit(juce::InputStream& in);

// False when a chunk of a "RIFF" or "RF64" file that JUCE's WAV reader allocates by its length
// ("bext", "smpl", "inst", "INST", "cue ") or walks to its end ("LIST" of "adtl") claims more bytes than the
// stream holds: JUCE would allocate up to 4 GB, or loop for ever at the stream's end.
bool wav_chunks_fit(juce::InputStream& in);

// The text of the first "clm " chunk of a "RIFF" or "RF64" file, or empty.
juce::String scan_wav_clm(juce::InputStream& in);

}  // namespace kiv::audio
