// Measuring laid-out glyphs and wrapped text.
#include <algorithm>

#include "font/font.h"
#include "textlayout/textlayout.h"

using namespace kiv::graphics;

namespace kiv::graphics {

void measure_glyphs(const juce::GlyphArrangement& glyphs, int start, int count, bool include_whitespace,
                    double* width, double* height, long* numlines)
{
    // A start outside the glyphs measures nothing (the toolkit would read outside them).
    const int first = juce::jlimit(0, glyphs.getNumGlyphs(), start);
    const juce::Rectangle<float> box = glyphs.getBoundingBox(first, count, include_whitespace);
    if (width != nullptr)
        *width = box.getWidth();
    if (height != nullptr)
        *height = box.getHeight();
    if (numlines == nullptr)
        return;
    long lines = 0;
    float previous = -1e8f;
    for (const juce::PositionedGlyph& g : glyphs) {
        if (g.getBaselineY() != previous)
            ++lines;
        previous = g.getBaselineY();
    }
    *numlines = lines;
}

void font_measure_wrapped(const juce::Font& font, const char* text, double wrapwidth, long includewhitespace,
                          double* width, double* height, long* numlines)
{
    juce::GlyphArrangement glyphs;
    layout_text(glyphs, font, from_utf8(text), 0, 0, wrapwidth, 100, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    measure_glyphs(glyphs, 0, -1, includewhitespace != 0, width, height, numlines);
}

}  // namespace kiv::graphics

void jtextlayout_measuretext(t_jtextlayout* layout, long startindex, long numchars, long includewhitespace,
                             double* width, double* height, long* numlines)
{
    if (layout == nullptr)
        return;
    // Limited to the glyphs before narrowing, so that start + count cannot overflow.
    const long total = layout->glyphs.getNumGlyphs();
    const long start = std::clamp(startindex, 0L, total);
    const long count = numchars < 0 ? total - start : std::min(numchars, total - start);
    measure_glyphs(layout->glyphs, static_cast<int>(start), static_cast<int>(count), includewhitespace != 0, width,
                   height, numlines);
}

void jfont_text_measuretext_wrapped(t_jfont* font, const char* text, double wrapwidth, long includewhitespace,
                                    double* width, double* height, long* numlines)
{
    if (font != nullptr)
        font_measure_wrapped(font->font, text, wrapwidth, includewhitespace, width, height, numlines);
}
