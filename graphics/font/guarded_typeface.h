// Typefaces whose glyphs any thread may use: the toolkit loads a face's glyphs as they are
// first asked for, into tables that are not safe to use from two threads at once.
#pragma once

#include <mutex>
#include <utility>

#include "font/forwarding_typeface.h"

namespace kiv::graphics {

// Held around every use of a face's glyphs; one for all faces, as a face asks the fallback
// face for the glyphs it lacks.
std::recursive_mutex& glyph_lock();

// The face with each use of its glyphs under glyph_lock(); its metrics, fixed when it was made,
// are read without the lock.
class GuardedTypeface : public ForwardingTypeface {
public:
    explicit GuardedTypeface(juce::Typeface::Ptr face) : ForwardingTypeface(std::move(face)) {}

    float getStringWidth(const juce::String& text) override;
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& offsets) override;
    bool getOutlineForGlyph(int glyph, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform, float height) override;

private:
    class Use;
    // Uses of this face under way on the thread holding the lock: the face's fallback face may
    // be this one again, which the toolkit's own check (the fallback not being itself) misses.
    int depth_ = 0;
};

}  // namespace kiv::graphics
