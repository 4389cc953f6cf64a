// Recoloured copies of a drawable: fill and stroke colours replaced through a colour map, or all
// with one colour.
#pragma once

#include <memory>
#include <unordered_map>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::graphics {

class DrawableRemapper {
public:
    // The source is not owned: it must outlive the remapper.
    explicit DrawableRemapper(const juce::Drawable* source) : source_(source) {}

    void setDrawable(const juce::Drawable* source) { source_ = source; }
    // Colours match on their exact 8-bit ARGB value; a later entry for a colour replaces one before.
    void setMapColor(juce::Colour from, juce::Colour to) { map_[from.getARGB()] = to; }
    // Every solid fill and stroke that is not fully transparent becomes the colour.
    void setSingleMapColor(juce::Colour colour);
    // Empties the map; the single colour stays.
    void clear() { map_.clear(); }

    // A recoloured copy of the source (null without one), which the caller owns.
    std::unique_ptr<juce::Drawable> createRemappedCopy() const;

private:
    void remapInternal(juce::Component& drawable) const;
    // The fill recoloured; false when it stays as it is.
    bool remapFill(juce::FillType& fill) const;
    juce::ColourGradient getRemappedGradient(const juce::ColourGradient& gradient) const;

    const juce::Drawable* source_;
    std::unordered_map<juce::uint32, juce::Colour> map_;
    bool single_ = false;
    juce::Colour single_colour_;
};

}  // namespace kiv::graphics
