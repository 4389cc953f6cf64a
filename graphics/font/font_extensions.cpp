/*
 * Answers questions about the typeface that really stands behind a toolkit font: its concrete
 * family and style, its localized names and whether its glyphs share one width. The localized
 * names and the width trait first look for the matching fontconfig face through face_of, and fall
 * back to what the toolkit's typeface tells when there is none. The concrete names only replace
 * the toolkit's placeholders, and normalisation is left to the shared cache.
 */
#include "font/font_extensions.h"

#include "font/font.h"
#include "font/font_normalize.h"
#include "font/slanted_typeface.h"
#include "font/system_faces.h"

namespace kiv::graphics {

namespace {

// The face fontconfig has for the typeface the toolkit picks for the font.
SystemFacePtr face_of(const juce::Font& font)
{
    // The resolver has to be in place before the typeface is asked for, as the face is looked up
    // by the names of the typeface picked.
    install_typeface_resolver();
    juce::Typeface::Ptr typeface = font.getTypefacePtr();
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;
    return face_named(typeface->getName(), typeface->getStyle());
}

}  // namespace

juce::Font normalized_font(const juce::Font& font)
{
    return NormalizedFontCache::getInstance()->get(font);
}

// A placeholder is resolved by making a plain font of that name and reading the family of its
// typeface; only the family is used, so the height of 12 does not show in the result. Other names
// come back unchanged, installed or not.
juce::String concrete_family_name(const juce::Font& font)
{
    const juce::String& name = font.getTypefaceName();
    if (name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultSerifFontName() ||
        name == juce::Font::getDefaultMonospacedFontName())
        return typeface_family(juce::Font(name, 12.0f, juce::Font::plain));
    return name;
}

juce::String concrete_style(const juce::Font& font)
{
    const juce::String& style = font.getTypefaceStyle();
    return style == juce::Font::getDefaultStyle() ? juce::String("Regular") : style;
}

juce::String localized_family(const juce::Font& font)
{
    const SystemFacePtr face = face_of(font);
    return face != nullptr ? face->localized_family : typeface_family(font);
}

juce::String localized_style(const juce::Font& font)
{
    const SystemFacePtr face = face_of(font);
    if (face != nullptr)
        return face->localized_style;
    juce::Typeface::Ptr typeface = font.getTypefacePtr();
    return typeface != nullptr ? typeface->getStyle() : font.getTypefaceStyle();
}

bool is_fixed_width(const juce::Font& font)
{
    if (const SystemFacePtr face = face_of(font))
        return face->fixed_width;
    juce::Typeface::Ptr typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return false;
    // A face fontconfig does not know: narrow, wide and blank glyphs advance alike only in a
    // fixed-width one.
    const float reference = typeface->getStringWidth("M");
    // Each probe may differ from the width of M by a thousandth of it: for an M of 0.6 that is
    // 0.0006, enough to absorb rounding.
    for (const char* probe : {"i", "W", ".", " ", "l"})
        if (std::abs(typeface->getStringWidth(probe) - reference) > reference * 1e-3f)
            return false;
    // A face whose widths are all zero passes every probe, so it is ruled out here.
    return reference > 0;
}

}  // namespace kiv::graphics
