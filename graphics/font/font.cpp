// Font handles: creation, references and the accessors.
#include "font/font.h"
#include "common/interface_enum.h"
#include "kiv/jgraphics_juce.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "kiv/jlegacyfonts.h"
#include "kiv/symbol.h"

using namespace kiv::graphics;

namespace {

constexpr double kFontScale = 1.0;

// The fonts made by family, slant, weight and point size, one each for the run (the toolkit's
// fonts share their state and copy it before a change).
class MadeFonts : private juce::DeletedAtShutdown {
public:
    MadeFonts() = default;
    // The toolkit deletes the object at shutdown, so the singleton pointer has to be cleared here
    // or it would dangle.
    ~MadeFonts() override { clearSingletonInstance(); }

    // Looks the font up by its key and makes it on a miss. The lock is held while the font is
    // made, so two threads asking for the same font do not both make it; the making code must
    // therefore not come back here, as the mutex is not recursive.
    juce::Font font_for(const char* name, bool italic, bool bold, double size)
    {
        // A null name and an empty one share a key, as both leave the family at the default.
        Key key{name != nullptr ? name : "", italic, bold, 0};
        // The size is compared by its bits. A NaN compared as a double would be neither less nor
        // greater than any size and would break the map's ordering; as bits it is an ordinary key.
        // 0.0 and -0.0 get separate entries.
        std::memcpy(&key.size_bits, &size, sizeof size);
        const std::lock_guard lock(lock_);
        if (const auto known = fonts_.find(key); known != fonts_.end())
            return known->second;
        // A full map is emptied as a whole, which bounds it at 256 entries without tracking use.
        // Fonts handed out earlier are copies and stay valid.
        if (fonts_.size() >= kMostFonts)
            fonts_.clear();
        juce::Font font = kiv::graphics::make_font_uncached(name, italic, bold, size);
        fonts_.emplace(std::move(key), font);
        return font;
    }

    JUCE_DECLARE_SINGLETON(MadeFonts, false)

private:
    static constexpr std::size_t kMostFonts = 256;

    struct Key {
        std::string name;
        bool italic;
        bool bold;
        std::uint64_t size_bits;
        bool operator<(const Key& o) const
        {
            return std::tie(name, italic, bold, size_bits) < std::tie(o.name, o.italic, o.bold, o.size_bits);
        }
    };

    std::mutex lock_;
    std::map<Key, juce::Font> fonts_;
};

JUCE_IMPLEMENT_SINGLETON(MadeFonts)

}  // namespace

namespace kiv::graphics {

juce::Font with_point_size(const juce::Font& font, double size)
{
    // The toolkit limits heights but lets NaN through, which its glyph rasteriser cannot take.
    if (std::isnan(size))
        return font;
    return font.withPointHeight(static_cast<float>(size * kFontScale));
}

double point_size_of(const juce::Font& font)
{
    return font.getHeightInPoints() / kFontScale;
}

juce::Font make_font(const char* name, long slant, long weight, double size)
{
    return MadeFonts::getInstance()->font_for(name, slant != 0, weight != 0, size);
}

// Starts from the toolkit's default font and sets the family only when a name is given. The size
// comes last through with_point_size, so a NaN size leaves the default height.
juce::Font make_font_uncached(const char* name, long slant, long weight, double size)
{
    juce::Font font;
    if (name != nullptr && name[0] != '\0')
        font.setTypefaceName(from_utf8(name));
    font.setItalic(slant != 0);
    font.setBold(weight != 0);
    return with_point_size(font, size);
}

}  // namespace kiv::graphics

double jgraphics_getfontscale(void)
{
    return kFontScale;
}

// The new handle starts with one reference, which belongs to the caller and is given back with
// jfont_destroy.
t_jfont* jfont_create(const char* name, t_jgraphics_font_slant slant, t_jgraphics_font_weight weight, double size)
{
    auto* f = new _jfont;
    f->font = make_font(name, kiv::graphics::interface_enum_value(slant), kiv::graphics::interface_enum_value(weight), size);
    return f;
}

juce::Font jfont_get_juce_font(t_jfont* font)
{
    return font != nullptr ? font->font : juce::Font();
}

// Number and size are both cut to short. A number without a name, or with an empty one, gives
// Courier, and the font is always upright and of normal weight.
t_jfont* jfont_create_from_kivfont(long number, long size)
{
    symbol* name = fontinfo_getname(static_cast<short>(number));
    const char* text = name != nullptr && name->name[0] != '\0' ? name->name : "Courier";
    return jfont_create(text, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, static_cast<short>(size));
}

t_jfont* jfont_reference(t_jfont* font)
{
    if (font != nullptr)
        ++font->refcount;
    return font;
}

// Drops one reference and deletes the handle with the last one: after a create and one
// jfont_reference the count is 2, so the second destroy frees it.
void jfont_destroy(t_jfont* font)
{
    if (font != nullptr && --font->refcount <= 0)
        delete font;
}

// Changes this handle's font for every holder of a reference to it. The font kept in MadeFonts is
// not affected, because the toolkit copies the shared state before a change.
void jfont_set_family(t_jfont* font, symbol* family)
{
    if (font != nullptr && family != nullptr)
        font->font.setTypefaceName(from_utf8(family->name));
}

symbol* jfont_get_family(t_jfont* font)
{
    return gensym(font != nullptr ? font->font.getTypefaceName().toRawUTF8() : "");
}

void jfont_set_slant(t_jfont* font, t_jgraphics_font_slant slant)
{
    // Only the italic value sets the flag here, whereas make_font takes any non-zero slant as
    // italic.
    if (font != nullptr)
        font->font.setItalic(kiv::graphics::interface_enum_value(slant) == JGRAPHICS_FONT_SLANT_ITALIC);
}

t_jgraphics_font_slant jfont_get_slant(t_jfont* font)
{
    return font != nullptr && font->font.isItalic() ? JGRAPHICS_FONT_SLANT_ITALIC : JGRAPHICS_FONT_SLANT_NORMAL;
}

void jfont_set_weight(t_jfont* font, t_jgraphics_font_weight weight)
{
    if (font != nullptr)
        font->font.setBold(kiv::graphics::interface_enum_value(weight) == JGRAPHICS_FONT_WEIGHT_BOLD);
}

t_jgraphics_font_weight jfont_get_weight(t_jfont* font)
{
    return font != nullptr && font->font.isBold() ? JGRAPHICS_FONT_WEIGHT_BOLD : JGRAPHICS_FONT_WEIGHT_NORMAL;
}

void jfont_set_font_size(t_jfont* font, double size)
{
    // A NaN size leaves the font as it was.
    if (font != nullptr)
        font->font = with_point_size(font->font, size);
}

double jfont_get_font_size(t_jfont* font)
{
    return font != nullptr ? point_size_of(font->font) : 0.0;
}

void jfont_set_underline(t_jfont* font, long flag)
{
    if (font != nullptr)
        font->font.setUnderline(flag != 0);
}

long jfont_get_underline(t_jfont* font)
{
    return font != nullptr && font->font.isUnderlined() ? 1 : 0;
}

// A null handle equals nothing, not even another null. Two different handles are equal when their
// fonts are.
long jfont_isequalto(t_jfont* a, t_jfont* b)
{
    return a != nullptr && b != nullptr && a->font == b->font ? 1 : 0;
}
