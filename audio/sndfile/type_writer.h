// The writer of a file type: the format the type table gives it, with the layer's raw, AIFF
// float and rewindable writers.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

#include "kiv/fileformat.h"

namespace kiv::audio {

struct WriterRequest {
    t_fourcc type = 0;
    double rate = 0;
    int channels = 0;
    int bits = 24;
    bool isFloat = false;
};

// Null when the type has no format or its format makes no writer for the request; out then
// stays the caller's, else the writer owns it. *canLoop tells whether the writer can rewind.
std::unique_ptr<juce::AudioFormatWriter> make_type_writer(const WriterRequest& request, juce::OutputStream* out,
                                                          bool* canLoop);

}  // namespace kiv::audio
