/*
 * Makes recoloured copies of an SVG's drawable and offers them through a plain handle. Colour
 * pairs or a single colour are collected on the handle first; performing then copies the source
 * tree, walks down its children and rewrites the fill and stroke of the shapes it meets. The
 * source is not changed, so one handle can perform several times. It keeps only a bare pointer to
 * the source drawable, so the SVG must stay alive until the last perform.
 */
#include "svg/remap.h"

#include "common/juce_convert.h"
#include "svg/svg.h"

namespace kiv::graphics {

void DrawableRemapper::setSingleMapColor(juce::Colour colour)
{
    single_ = true;
    single_colour_ = colour;
}

std::unique_ptr<juce::Drawable> DrawableRemapper::createRemappedCopy() const
{
    if (source_ == nullptr)
        return nullptr;
    std::unique_ptr<juce::Drawable> copy = source_->createCopy();
    remapInternal(*copy);
    return copy;
}

void DrawableRemapper::remapInternal(juce::Component& drawable) const
{
    for (juce::Component* child : drawable.getChildren()) {
        if (auto* shape = dynamic_cast<juce::DrawableShape*>(child)) {
            // Edited as a copy and set back only when remapFill reports a change.
            juce::FillType fill = shape->getFill();
            if (remapFill(fill))
                shape->setFill(fill);
            juce::FillType stroke = shape->getStrokeFill();
            if (remapFill(stroke))
                shape->setStrokeFill(stroke);
        } else {
            // Groups are searched in turn. Text and images are not shapes, so they keep their
            // colours.
            remapInternal(*child);
        }
    }
}

bool DrawableRemapper::remapFill(juce::FillType& fill) const
{
    // Gradient stops go through the map only; the single colour does not touch them.
    if (fill.isGradient()) {
        fill.setGradient(getRemappedGradient(*fill.gradient));
        return true;
    }
    if (!fill.isColour())
        return false;
    // The single colour wins over the map and brings its own alpha: with 0xffff0000 set, a fill of
    // 0x80000000 becomes opaque red. A fully transparent fill falls through to the map, so it
    // stays invisible unless an entry names it.
    if (single_ && fill.colour.getAlpha() != 0) {
        fill.setColour(single_colour_);
        return true;
    }
    if (const auto it = map_.find(fill.colour.getARGB()); it != map_.end()) {
        fill.setColour(it->second);
        return true;
    }
    return false;
}

juce::ColourGradient DrawableRemapper::getRemappedGradient(const juce::ColourGradient& gradient) const
{
    // Starting from a copy keeps the gradient's geometry and stop positions; only matching stop
    // colours change.
    juce::ColourGradient out(gradient);
    for (int i = 0; i < out.getNumColours(); ++i)
        if (const auto it = map_.find(out.getColour(i).getARGB()); it != map_.end())
            out.setColour(i, it->second);
    return out;
}

}  // namespace kiv::graphics

using kiv::graphics::colour_from_jrgba;

struct _jsvg_remap {
    kiv::graphics::DrawableRemapper remapper;
};

t_jsvg_remap* jsvg_remap_create(t_jsvg* svg)
{
    if (svg == nullptr)
        return nullptr;
    return new _jsvg_remap{kiv::graphics::DrawableRemapper(svg->drawable.get())};
}

void jsvg_remap_destroy(t_jsvg_remap* remap)
{
    delete remap;
}

void jsvg_remap_addcolor(t_jsvg_remap* remap, t_jrgba* from, t_jrgba* to)
{
    if (remap != nullptr && from != nullptr && to != nullptr)
        remap->remapper.setMapColor(colour_from_jrgba(*from), colour_from_jrgba(*to));
}

void jsvg_remap_addsinglecolor(t_jsvg_remap* remap, t_jrgba* color)
{
    if (remap != nullptr && color != nullptr)
        remap->remapper.setSingleMapColor(colour_from_jrgba(*color));
}

void jsvg_remap_perform(t_jsvg_remap* remap, t_jsvg** svg)
{
    // The new handle overwrites the pointer in *svg without freeing what was there, and is
    // released with jsvg_destroy. A source SVG without a drawable still gives a handle, with a
    // null drawable.
    if (remap == nullptr || svg == nullptr)
        return;
    *svg = new _jsvg{std::shared_ptr<juce::Drawable>(remap->remapper.createRemappedCopy())};
}
