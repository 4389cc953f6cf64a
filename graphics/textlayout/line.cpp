/*
 * Places one line of text as positioned glyphs and cuts it at a width, with three dots if asked.
 * Glyph numbers, offsets and substitute fonts come from one call for the whole text, and the line
 * is built in a vector of its own. That lets the dots replace its last glyphs without touching
 * those already in the arrangement.
 */
#include "textlayout/line.h"

#include <vector>

#include "font/font_extensions.h"

namespace kiv::graphics {

namespace {

bool is_blank(juce::juce_wchar c)
{
    // The no-break spaces and the word joiner are named because isWhitespace may not count them.
    return c == 0x00a0 || c == 0x2007 || c == 0x202f || c == 0x2060 || juce::CharacterFunctions::isWhitespace(c);
}

// Replaces the line's end by three dots that end within max_x.
void end_with_dots(std::vector<juce::PositionedGlyph>& line, const juce::Font& font, float max_x)
{
    juce::Array<int> dot_glyphs;
    juce::Array<float> dot_offsets;
    // Two dots are laid out so that the second offset gives the step from one dot to the next.
    font.getGlyphPositions("..", dot_glyphs, dot_offsets);
    const float dx = dot_offsets[1];
    float x = 0, y = 0;
    while (!line.empty()) {
        x = line.back().getLeft();
        y = line.back().getBaselineY();
        line.pop_back();
        // Glyphs go until three dots fit where the last one stood. With dx 4 and max_x 100, a
        // glyph at 92 is not enough (104), but one at 85 is (97), so the dots stand at 85, 89 and
        // 93.
        if (x + dx * 3 <= max_x)
            break;
    }
    for (int i = 0; i < 3; ++i) {
        line.emplace_back(font, '.', dot_glyphs.getFirst(), x, y, dx, false);
        x += dx;
        if (x > max_x)
            break;
    }
}

}  // namespace

void add_line(juce::GlyphArrangement& glyphs, const juce::Font& font, const juce::String& text, float x, float y,
              float width_limit, bool ellipsis)
{
    if (text.isEmpty())
        return;
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    bool used_fallback = false;
    std::vector<juce::Font> glyph_fonts;
    glyph_positions_with_fallback(font, text, numbers, offsets, used_fallback, glyph_fonts);
    const int count = numbers.size();
    std::vector<juce::PositionedGlyph> line;
    line.reserve(static_cast<size_t>(count));
    auto t = text.getCharPointer();
    for (int i = 0; i < count; ++i) {
        // The offset after a glyph's own is its end, so offsets needs one entry more than numbers.
        const float next = offsets[i + 1];
        // One unit of slack: with a limit of 100, a glyph ending at 101 stays and one ending at
        // 101.5 ends the line.
        if (next > width_limit + 1.0f) {
            if (ellipsis && count > 3 && line.size() >= 3)
                end_with_dots(line, font, x + width_limit);
            break;
        }
        const float here = offsets[i];
        // Characters and glyphs advance together, which relies on one glyph per character.
        const juce::juce_wchar c = t.getAndAdvance();
        // A substitute font comes at the requested point size.
        const juce::Font& glyph_font = glyph_fonts.empty() ? font : glyph_fonts[static_cast<size_t>(i)];
        line.emplace_back(glyph_font, c, numbers[i], x + here, y, next - here, is_blank(c));
    }
    for (const juce::PositionedGlyph& g : line)
        glyphs.addGlyph(g);
}

}  // namespace kiv::graphics
