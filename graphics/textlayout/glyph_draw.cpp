/*
 * Draws glyphs through a transform and holds back those that land too far out, using the caller's
 * arrangement directly when all are in reach and building a filtered copy only when one is not.
 */
#include "textlayout/glyph_draw.h"

#include <algorithm>

namespace kiv::graphics {

namespace {

bool within_reach(const juce::PositionedGlyph& glyph, const juce::AffineTransform& t)
{
    constexpr float kReach = 5e5f;
    // Tested after the transform, on the whole box: a glyph from 499990 to 500010 is out because
    // its right edge passes 500000.
    const juce::Rectangle<float> r = glyph.getBounds().transformedBy(t);
    // NaN fails every comparison.
    return r.getX() >= -kReach && r.getRight() <= kReach && r.getY() >= -kReach && r.getBottom() <= kReach;
}

void draw_all(juce::Graphics& g, const juce::GlyphArrangement& glyphs, const juce::AffineTransform& t)
{
    if (t.isIdentity())
        glyphs.draw(g);
    else
        glyphs.draw(g, t);
}

}  // namespace

void draw_glyphs(juce::Graphics& g, const juce::GlyphArrangement& glyphs, const juce::AffineTransform& t)
{
    if (std::all_of(glyphs.begin(), glyphs.end(), [&t](const juce::PositionedGlyph& p) { return within_reach(p, t); })) {
        draw_all(g, glyphs, t);
        return;
    }
    juce::GlyphArrangement near;
    for (const juce::PositionedGlyph& p : glyphs)
        if (within_reach(p, t))
            near.addGlyph(p);
    draw_all(g, near, t);
}

}  // namespace kiv::graphics
