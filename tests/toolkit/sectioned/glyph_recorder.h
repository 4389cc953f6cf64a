#pragma once
// A software renderer into an image that also records each glyph it draws, with its position
// and font, so tests see which text went where.
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace kiv::toolkit::test {

struct DrawnGlyph {
    int glyph;
    float x;
    juce::Font font;
};

class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer {
public:
    explicit GlyphRecorder(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    void drawGlyph(int glyph, const juce::AffineTransform& t) override
    {
        glyphs.push_back({glyph, t.getTranslationX(), getFont()});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyph, t);
    }

    std::vector<DrawnGlyph> glyphs;
};

// The glyphs a text is drawn with in the font (blanks draw none).
inline std::vector<int> glyphs_of(const juce::Font& font, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions(text, glyphs, offsets);
    std::vector<int> out;
    for (int i = 0; i < glyphs.size() && i < text.length(); ++i)
        if (!juce::CharacterFunctions::isWhitespace(text[i]))
            out.push_back(glyphs[i]);
    return out;
}

// Where the glyphs of the text are found in the recorded run, in order; -1 when not there.
inline int find_text(const std::vector<DrawnGlyph>& drawn, const std::vector<int>& wanted, size_t from = 0)
{
    if (wanted.empty())
        return -1;
    for (size_t i = from; i + wanted.size() <= drawn.size(); ++i) {
        bool all = true;
        for (size_t j = 0; j < wanted.size() && all; ++j)
            all = drawn[i + j].glyph == wanted[j];
        if (all)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace kiv::toolkit::test
