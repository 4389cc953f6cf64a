// The "Missing Image" placeholder: a mid-grey square with a lighter border and the two words in
// white at its centre.
#include "imagefile/imagefile.h"

namespace kiv::graphics {

t_jsurface* missing_image_surface()
{
    constexpr int kSize = 512;
    constexpr int kBorder = 16;
    juce::Image image(juce::Image::ARGB, kSize, kSize, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xffc8c8c8));
        g.setColour(juce::Colour(129, 129, 129));
        g.fillRect(kBorder, kBorder, kSize - 2 * kBorder, kSize - 2 * kBorder);
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font(72.0f, juce::Font::bold));
        g.drawText("Missing", 0, kSize / 2 - 80, kSize, 80, juce::Justification::centredBottom, false);
        g.drawText("Image", 0, kSize / 2, kSize, 80, juce::Justification::centredTop, false);
    }
    return surface_from_image(image);
}

}  // namespace kiv::graphics
