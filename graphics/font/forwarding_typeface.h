// A typeface standing for another: its names, metrics, positions and glyphs are the other's.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// Base for typefaces that alter part of another one. Each override asks the wrapped face directly,
// so changing one in a subclass does not change the results of the others.
class ForwardingTypeface : public juce::Typeface {
public:
    bool isSuitableForFont(const juce::Font& font) const override;
    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth(const juce::String& text) override;
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& offsets) override;
    bool getOutlineForGlyph(int glyph, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform, float height) override;
    bool isHinted() const override;

protected:
    // Protected, so that only subclasses can be made.
    explicit ForwardingTypeface(juce::Typeface::Ptr face);

private:
    // A counted reference, which keeps the wrapped face alive as long as this one.
    juce::Typeface::Ptr face_;
};

}  // namespace kiv::graphics
