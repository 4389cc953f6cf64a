// What the SVG fuzz programs share: a parsed document is measured and drawn into a small image,
// as a box paints it; drawables live on the message thread, which this program's is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "svg/svg.h"

namespace kiv::fuzz {

inline void draw_svg(t_jsvg* svg)
{
    if (svg == nullptr)
        return;
    if (svg->drawable != nullptr) {
        juce::Image image(juce::Image::ARGB, 32, 32, true);
        juce::Graphics g(image);
        svg->drawable->drawWithin(g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        svg->drawable->draw(g, 0.5f);
    }
    delete svg;
}

inline void start_svg()
{
    start_quiet();
    static const bool done = [] {
        juce::MessageManager::getInstance();
        return true;
    }();
    (void)done;
}

}  // namespace kiv::fuzz
