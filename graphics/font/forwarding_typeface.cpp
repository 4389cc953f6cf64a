/*
 * Passes each typeface question on to the wrapped face, so a subclass need only override what it
 * wants to change. Name and style are the exception: they are copied into the base class once, at
 * construction, and not asked for again.
 */
#include "font/forwarding_typeface.h"

#include <utility>

namespace kiv::graphics {

// The face must not be null, as its names are read at once. The base class is initialised before
// the member, so the names are taken before the pointer is moved from.
ForwardingTypeface::ForwardingTypeface(juce::Typeface::Ptr face)
    : juce::Typeface(face->getName(), face->getStyle()), face_(std::move(face))
{
}

bool ForwardingTypeface::isSuitableForFont(const juce::Font& font) const
{
    return face_->isSuitableForFont(font);
}

float ForwardingTypeface::getAscent() const
{
    return face_->getAscent();
}

float ForwardingTypeface::getDescent() const
{
    return face_->getDescent();
}

float ForwardingTypeface::getHeightToPointsFactor() const
{
    return face_->getHeightToPointsFactor();
}

float ForwardingTypeface::getStringWidth(const juce::String& text)
{
    return face_->getStringWidth(text);
}

void ForwardingTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                           juce::Array<float>& offsets)
{
    face_->getGlyphPositions(text, glyphs, offsets);
}

bool ForwardingTypeface::getOutlineForGlyph(int glyph, juce::Path& path)
{
    return face_->getOutlineForGlyph(glyph, path);
}

// The edge table is handed on as received, and with it the duty to delete it, which the toolkit
// gives to the caller.
juce::EdgeTable* ForwardingTypeface::getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform,
                                                          float height)
{
    return face_->getEdgeTableForGlyph(glyph, transform, height);
}

bool ForwardingTypeface::isHinted() const
{
    return face_->isHinted();
}

}  // namespace kiv::graphics
