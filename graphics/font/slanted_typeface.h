// Italic for families without an italic face: the upright face leaning right by 0.1 of the
// height, given wherever the toolkit makes a typeface for a font.
#pragma once

#include <utility>

#include "font/forwarding_typeface.h"

namespace kiv::graphics {

// The upright typeface with its outlines sheared; names, metrics and positions are the upright's.
class SlantedTypeface : public ForwardingTypeface {
public:
    explicit SlantedTypeface(juce::Typeface::Ptr upright) : ForwardingTypeface(std::move(upright)) {}

    bool getOutlineForGlyph(int glyph, juce::Path& path) override;
    // Made from the sheared outline.
    juce::EdgeTable* getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform, float height) override;
};

// Makes the toolkit give a font asking for an italic its family lacks the slanted upright face.
// Later calls do nothing.
void install_typeface_resolver();

}  // namespace kiv::graphics
