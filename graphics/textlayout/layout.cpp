// Laying out a text layout and reading its glyphs.
#include "textlayout/textlayout.h"

#include <cmath>

#include "common/juce_convert.h"
#include "font/font.h"
#include "path/path.h"
#include "textlayout/line.h"
#include "textlayout/wrap.h"

using namespace kiv::graphics;

namespace {

constexpr int kJustificationMask = 127;
constexpr int kBlockBits = 112;  // bottom, vertically centred, justified: place the finished block

bool valid_index(const t_jtextlayout* layout, long index)
{
    // Compared as a long, so the later cast to int cannot change the index.
    return index >= 0 && index < layout->glyphs.getNumGlyphs();
}

}  // namespace

namespace kiv::graphics {

// Works in two steps: lines are placed from the first baseline, then justifyGlyphs moves the
// finished glyphs where the justification asks for it. The old glyphs are cleared first, so a zero
// or non-finite size leaves the arrangement empty.
void layout_text(juce::GlyphArrangement& glyphs, const juce::Font& font, const juce::String& text, double x, double y,
                 double width, double height, int justification, int flags)
{
    glyphs.clear();
    // A width or height that is not finite would place the glyphs at NaN or infinity.
    if (width == 0 || height == 0 || !std::isfinite(width) || !std::isfinite(height))
        return;
    const int just = justification & kJustificationMask;
    const bool block = (just & kBlockBits) != 0;
    // A block is moved vertically afterwards, so its starting baseline can be 0. Otherwise it is y
    // plus the ascent: y 10 and ascent 12 pass 22 to the rounding.
    const float baseline = block ? 0.0f : static_cast<float>(round_nudged(y + font.getAscent()));
    const auto x0 = static_cast<float>(round_nudged(x));
    const auto y0 = static_cast<float>(round_nudged(y));
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    if ((flags & JGRAPHICS_TEXTLAYOUT_NOWRAP) != 0) {
        // The width is a hard limit here: what does not fit is cut off, or ends in dots when flag
        // bit 2 is set.
        add_line(glyphs, font, text, x0, baseline, w, (flags & 2) != 0);
        // 0 and 1 (left) need no move, as add_line already starts at x0.
        if (just > 1)
            glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), x0, y0, w, h, juce::Justification(just));
        return;
    }
    // The wrapping gets the justification too, so only the block bits need the second pass.
    add_wrapped_text(glyphs, font, text, x0, baseline, w, juce::Justification(just));
    if (block)
        glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), x0, y0, w, h, juce::Justification(just));
}

}  // namespace kiv::graphics

t_jtextlayout* jtextlayout_create(void)
{
    return new _jtextlayout;
}

t_jtextlayout* jtextlayout_withbgcolor(t_jgraphics*, t_jrgba*)
{
    // Both arguments are ignored; the layout has no background.
    return jtextlayout_create();
}

void jtextlayout_destroy(t_jtextlayout* layout)
{
    delete layout;
}

// Stores positioned glyphs that carry their own font, so drawing and reading need neither the text
// nor the font again. A null font leaves the earlier glyphs in place.
void jtextlayout_set(t_jtextlayout* layout, const char* text, t_jfont* font, double x, double y, double width,
                     double height, t_jgraphics_text_justification justification, t_jgraphics_textlayout_flags flags)
{
    if (layout == nullptr || font == nullptr)
        return;
    layout_text(layout->glyphs, font->font, from_utf8(text), x, y, width, height, justification, flags);
}

void jtextlayout_settext(t_jtextlayout* layout, const char* text, t_jfont* font)
{
    if (layout == nullptr || font == nullptr)
        return;
    // add_line appends, so the old glyphs must go first. The baseline is at y 0, which puts most
    // glyph boxes at negative y.
    layout->glyphs.clear();
    add_line(layout->glyphs, font->font, from_utf8(text), 0, 0);
}

void jtextlayout_settextcolor(t_jtextlayout* layout, t_jrgba* textcolor)
{
    // Only kept until jtextlayout_draw uses it, so it can be set before or after the text.
    if (layout != nullptr && textcolor != nullptr)
        layout->colour = *textcolor;
}

long jtextlayout_getnumchars(t_jtextlayout* layout)
{
    // Counts placed glyphs, not characters of the text: those cut off at the width are missing,
    // and the dots of an ellipsis count.
    return layout != nullptr ? layout->glyphs.getNumGlyphs() : 0;
}

long jtextlayout_getcharbox(t_jtextlayout* layout, long index, t_rect* rect)
{
    // valid_index reads the layout, so the null tests come first. On -1 the rect is left as it
    // was.
    if (layout == nullptr || rect == nullptr || !valid_index(layout, index))
        return -1;
    const juce::PositionedGlyph& g = layout->glyphs.getGlyph(static_cast<int>(index));
    const juce::Rectangle<float> box = g.getBounds();
    rect->x = box.getX();
    rect->y = box.getY();
    rect->width = box.getWidth();
    rect->height = box.getHeight();
    return 0;
}

// Gives the character stored with the glyph, so an ellipsis dot reads as '.' and not as the
// character it replaced.
long jtextlayout_getchar(t_jtextlayout* layout, long index, long* ch)
{
    if (layout == nullptr || ch == nullptr || !valid_index(layout, index))
        return -1;
    *ch = static_cast<long>(layout->glyphs.getGlyph(static_cast<int>(index)).getCharacter());
    return 0;
}

t_jpath* jtextlayout_createpath(t_jtextlayout* layout)
{
    // A null layout still gives a path, an empty one.
    juce::Path outlines;
    if (layout != nullptr)
        layout->glyphs.createPath(outlines);
    return path_new(std::move(outlines));
}
