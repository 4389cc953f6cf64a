// What the image fuzz programs share: the bytes go through the boundary the image-file readers
// use; an image that comes out is read whole, as drawing it would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "imagefile/image_gate.h"

namespace kiv::fuzz {

inline int decode_image(const uint8_t* data, size_t size)
{
    start_quiet();
    const juce::Image image = kiv::graphics::decode_image_bytes(data, size, "fuzz");
    if (image.isValid()) {
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        volatile uint8_t sum = 0;
        for (int y = 0; y < pixels.height; ++y)
            sum = sum + pixels.getLinePointer(y)[pixels.lineStride - 1];
        (void)sum;
    }
    return 0;
}

}  // namespace kiv::fuzz
