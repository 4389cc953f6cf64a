#include "font/slanted_typeface.h"

#include "font/style_words.h"
#include "font/system_faces.h"

#include <mutex>

#include "kiv/jgraphics_juce.h"

// The toolkit asks this for every typeface it makes for a font. Its look-and-feel module, not
// linked here, would set it too: a look and feel must then resolve typefaces as below.
namespace juce {
using GetTypefaceForFont = Typeface::Ptr (*)(const Font&);
extern GetTypefaceForFont juce_getTypefaceForFont;
}  // namespace juce

namespace kiv::graphics {

namespace {

// x grows by 0.1 for every unit above the baseline (y grows downwards).
const juce::AffineTransform kSlant = juce::AffineTransform::shear(-0.1f, 0.0f);

// A family may name a face otherwise than the toolkit asks ("Bold Oblique" for "Bold Italic"):
// the family's face of the same weight and slant.
juce::Font with_family_style(const juce::Font& font)
{
    const juce::String& style = font.getTypefaceStyle();
    const juce::StringArray styles = juce::Font::findAllTypefaceStyles(font.getTypefaceName());
    if (styles.contains(style, true))
        return font;
    // Of the faces with those traits, the plainest ("Oblique" before "Condensed Oblique").
    juce::String best;
    for (const juce::String& s : styles)
        if (style_is_bold(s) == style_is_bold(style) && style_is_italic(s) == style_is_italic(style) &&
            (best.isEmpty() || s.length() < best.length()))
            best = s;
    return best.isEmpty() ? font : font.withTypefaceStyle(best);
}

juce::Typeface::Ptr typeface_for_font(const juce::Font& font)
{
    init_system_fonts();
    juce::Typeface::Ptr face = juce::Font::getDefaultTypefaceForFont(with_family_style(font));
    if (face != nullptr && face->getName().isNotEmpty() && style_is_italic(font.getTypefaceStyle()) &&
        !style_is_italic(face->getStyle()))
        return guarded_typeface(new SlantedTypeface(face));
    return guarded_typeface(face);
}

}  // namespace

bool SlantedTypeface::getOutlineForGlyph(int glyph, juce::Path& path)
{
    if (!ForwardingTypeface::getOutlineForGlyph(glyph, path))
        return false;
    path.applyTransform(kSlant);
    return true;
}

juce::EdgeTable* SlantedTypeface::getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform,
                                                       float height)
{
    return juce::Typeface::getEdgeTableForGlyph(glyph, transform, height);
}

void install_typeface_resolver()
{
    static std::once_flag once;
    std::call_once(once, [] {
        juce::juce_getTypefaceForFont = typeface_for_font;
        // Typefaces made before now were made without it.
        juce::Typeface::clearTypefaceCache();
    });
}

}  // namespace kiv::graphics
