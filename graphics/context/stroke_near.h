// A stroke through a clip far smaller than its path: only the flattened segments whose stroke may
// reach the clip are stroked, so the rasteriser works on the clip's part of a long path.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// The segments of path through transform, flattened as the toolkit's stroker flattens them at
// the accuracy, whose stroke, reaching `reach` from them, may meet area, each with its
// neighbours along the path, as lines; false, and out left alone, when every segment is kept.
// Stroked without a transform, out paints the same pixels within area as path does.
bool segments_near(const juce::Path& path, const juce::AffineTransform& transform, float accuracy, float reach,
                   const juce::Rectangle<float>& area, juce::Path& out);

}  // namespace kiv::graphics
