// A stroke or a fill through a clip far smaller than its path: only the path's parts that may
// paint within the clip are drawn, so the rasteriser works on the clip's part of a long path.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// The segments of path through transform, flattened as the toolkit's stroker flattens them at
// the accuracy, whose stroke, reaching `reach` from them, may meet area, each with its
// neighbours along the path, as lines; false, and out left alone, when every segment is kept.
// Stroked without a transform, out paints the same pixels within area as path does.
bool segments_near(const juce::Path& path, const juce::AffineTransform& transform, float accuracy, float reach,
                   const juce::Rectangle<float>& area, juce::Path& out);

// The path with each run of its lines and curves lying wholly beyond one side of area (through
// transform) made one line from the run's start to its end: an edge beyond a side of the clip
// meets none of its pixels, and the rasteriser adds up its crossings of the clip's rows at that
// side, which the one line crosses as often. False, and out left alone, when nothing is cut.
// Filled through the same transform, out paints the same pixels within area.
bool polygon_near(const juce::Path& path, const juce::AffineTransform& transform, const juce::Rectangle<float>& area,
                  juce::Path& out);

}  // namespace kiv::graphics
