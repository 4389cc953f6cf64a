// Italic for families without an italic face: the upright face leaning right by 0.1 of the
// height, given wherever the toolkit makes a typeface for a font.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// The upright typeface with its outlines sheared; names, metrics and positions are the upright's.
class SlantedTypeface : public juce::Typeface {
public:
    explicit SlantedTypeface(juce::Typeface::Ptr upright);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth(const juce::String& text) override;
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& offsets) override;
    bool getOutlineForGlyph(int glyph, juce::Path& path) override;
    bool isHinted() const override;

private:
    juce::Typeface::Ptr upright_;
};

// Makes the toolkit give a font asking for an italic its family lacks the slanted upright face.
// Later calls do nothing.
void install_typeface_resolver();

}  // namespace kiv::graphics
