#include "textlayout/wrap.h"

#include "textlayout/line.h"

namespace kiv::graphics {

namespace {

bool is_newline(juce::juce_wchar c)
{
    return c == '\r' || c == '\n';
}

// The index after the last glyph of the line that begins at start and may reach max_x.
int line_end(juce::GlyphArrangement& glyphs, int start, float max_x)
{
    const int count = glyphs.getNumGlyphs();
    int i = start;
    // A line holds at least one glyph, unless it is an empty one ended by a newline.
    if (!is_newline(glyphs.getGlyph(i).getCharacter()))
        ++i;
    int after_last_space = -1;
    for (; i < count; ++i) {
        const juce::PositionedGlyph& g = glyphs.getGlyph(i);
        const juce::juce_wchar c = g.getCharacter();
        if (is_newline(c)) {
            ++i;
            if (c == '\r' && i < count && glyphs.getGlyph(i).getCharacter() == '\n')
                ++i;
            return i;
        }
        if (g.isWhitespace())
            after_last_space = i + 1;
        else if (g.getRight() - 0.0001f >= max_x)
            return after_last_space >= 0 ? after_last_space : i;
    }
    return count;
}

// Widens the line's gaps between words so that its last word ends at width from its start.
void spread_line(juce::GlyphArrangement& glyphs, int start, int end, float width)
{
    if (end >= glyphs.getNumGlyphs() || is_newline(glyphs.getGlyph(end - 1).getCharacter()))
        return;
    int spaces = 0;
    int trailing = 0;
    for (int i = start; i < end; ++i) {
        if (glyphs.getGlyph(i).isWhitespace()) {
            ++spaces;
            ++trailing;
        } else {
            trailing = 0;
        }
    }
    spaces -= trailing;
    if (spaces <= 0)
        return;
    const float left = glyphs.getGlyph(start).getLeft();
    const float right = glyphs.getGlyph(end - 1 - trailing).getRight();
    const float gap = (width - (right - left)) / static_cast<float>(spaces);
    float dx = 0;
    for (int i = start; i < end; ++i) {
        juce::PositionedGlyph& g = glyphs.getGlyph(i);
        g.moveBy(dx, 0);
        if (g.isWhitespace())
            dx += gap;
    }
}

}  // namespace

void add_wrapped_text(juce::GlyphArrangement& glyphs, const juce::Font& font, const juce::String& text, float x,
                      float y, float width, juce::Justification justification)
{
    int start = glyphs.getNumGlyphs();
    add_line(glyphs, font, text, x, y);
    const float first_y = y;
    while (start < glyphs.getNumGlyphs()) {
        const float line_left = glyphs.getGlyph(start).getLeft();
        const int end = line_end(glyphs, start, line_left + width);
        // Whitespace at the line's end does not count to its width.
        float line_right = line_left;
        for (int j = end; --j >= start;) {
            if (!glyphs.getGlyph(j).isWhitespace()) {
                line_right = glyphs.getGlyph(j).getRight();
                break;
            }
        }
        float dx = 0;
        if (justification.testFlags(juce::Justification::horizontallyJustified))
            spread_line(glyphs, start, end, width);
        else if (justification.testFlags(juce::Justification::horizontallyCentred))
            dx = (width - (line_right - line_left)) * 0.5f;
        else if (justification.testFlags(juce::Justification::right))
            dx = width - (line_right - line_left);
        glyphs.moveRangeOfGlyphs(start, end - start, x + dx - line_left, y - first_y);
        start = end;
        y += font.getHeight();
    }
}

}  // namespace kiv::graphics
