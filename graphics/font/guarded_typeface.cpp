#include "font/guarded_typeface.h"

#include <utility>

#include "kiv/jgraphics_juce.h"

namespace kiv::graphics {

std::recursive_mutex& glyph_lock()
{
    static auto* const lock = new std::recursive_mutex;
    return *lock;
}

float GuardedTypeface::getStringWidth(const juce::String& text)
{
    const std::lock_guard held(glyph_lock());
    return ForwardingTypeface::getStringWidth(text);
}

void GuardedTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                        juce::Array<float>& offsets)
{
    const std::lock_guard held(glyph_lock());
    ForwardingTypeface::getGlyphPositions(text, glyphs, offsets);
}

bool GuardedTypeface::getOutlineForGlyph(int glyph, juce::Path& path)
{
    const std::lock_guard held(glyph_lock());
    return ForwardingTypeface::getOutlineForGlyph(glyph, path);
}

juce::EdgeTable* GuardedTypeface::getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform,
                                                       float height)
{
    const std::lock_guard held(glyph_lock());
    return ForwardingTypeface::getEdgeTableForGlyph(glyph, transform, height);
}

juce::Typeface::Ptr guarded_typeface(juce::Typeface::Ptr face)
{
    if (face == nullptr || dynamic_cast<GuardedTypeface*>(face.get()) != nullptr)
        return face;
    return new GuardedTypeface(std::move(face));
}

}  // namespace kiv::graphics
