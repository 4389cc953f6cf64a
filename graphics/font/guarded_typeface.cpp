/*
 * Runs a wrapped typeface's glyph requests one at a time across threads. Each override opens a
 * Use, which takes the shared lock and counts how deep this face is in use, then forwards to the
 * wrapped face. A request that comes back to the same face gets an empty answer instead of
 * recursing: width 0, arrays untouched, false or null.
 */
#include "font/guarded_typeface.h"

#include <utility>

#include "kiv/jgraphics_juce.h"

namespace kiv::graphics {

std::recursive_mutex& glyph_lock()
{
    // Never deleted, so the lock outlives any static object that still draws text at exit.
    static auto* const lock = new std::recursive_mutex;
    return *lock;
}

// One use of the face's glyphs under the lock; a use within another finds nothing, as a face
// asking its fallback face that is itself does.
class GuardedTypeface::Use {
public:
    explicit Use(GuardedTypeface& face) : held_(glyph_lock()), face_(face), again_(face.depth_++ > 0) {}
    ~Use() { --face_.depth_; }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    bool again() const { return again_; }

private:
    // Declared first, so the lock is taken before depth_ is touched, and let go only after ~Use()
    // has counted down.
    std::lock_guard<std::recursive_mutex> held_;
    GuardedTypeface& face_;
    bool again_;
};

float GuardedTypeface::getStringWidth(const juce::String& text)
{
    const Use use(*this);
    return use.again() ? 0.0f : ForwardingTypeface::getStringWidth(text);
}

void GuardedTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                        juce::Array<float>& offsets)
{
    const Use use(*this);
    if (!use.again())
        ForwardingTypeface::getGlyphPositions(text, glyphs, offsets);
}

bool GuardedTypeface::getOutlineForGlyph(int glyph, juce::Path& path)
{
    const Use use(*this);
    return !use.again() && ForwardingTypeface::getOutlineForGlyph(glyph, path);
}

juce::EdgeTable* GuardedTypeface::getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform,
                                                       float height)
{
    const Use use(*this);
    return use.again() ? nullptr : ForwardingTypeface::getEdgeTableForGlyph(glyph, transform, height);
}

juce::Typeface::Ptr guarded_typeface(juce::Typeface::Ptr face)
{
    // A face already guarded is given back as it is, not wrapped twice.
    if (face == nullptr || dynamic_cast<GuardedTypeface*>(face.get()) != nullptr)
        return face;
    return new GuardedTypeface(std::move(face));
}

}  // namespace kiv::graphics
