// Installed font names, default family names and name normalisation.
#include <cstring>
#include <mutex>

#include "font/font.h"
#include "font/font_extensions.h"
#include "font/system_faces.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using namespace kiv::graphics;

namespace {

constexpr size_t kPlatformNameSize = 128;

// Guards both the name buffer and the flag below.
std::mutex platform_name_lock;
char platform_name[kPlatformNameSize];
bool platform_name_known = false;

// Called with the lock held.
void compute_platform_name()
{
    const juce::String name = typeface_family(juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, 0));
    // The copy stops at a whole character and leaves room for the terminating zero, so a long name
    // is shortened but stays valid UTF-8.
    juce::CharPointer_UTF8(platform_name).writeWithDestByteLimit(name.getCharPointer(), kPlatformNameSize);
    platform_name_known = true;
}

}  // namespace

namespace kiv::graphics {

// Keeps the order of the families and, within each, of its styles. A family "Sans" with the styles
// "Regular" and "Bold" gives "Sans" and "Sans Bold"; a family without styles gives no entry.
std::vector<juce::String> font_list_entries(const juce::StringArray& families,
                                            const std::function<juce::StringArray(const juce::String&)>& styles_of)
{
    std::vector<juce::String> entries;
    for (const juce::String& family : families)
        for (const juce::String& style : styles_of(family))
            entries.push_back(style.equalsIgnoreCase("Regular") ? family : family + " " + style);
    return entries;
}

// The result can differ from the name the font was asked with, since the toolkit may pick another
// face; that name is returned only when there is no typeface at all.
juce::String typeface_family(const juce::Font& font)
{
    juce::Typeface::Ptr typeface = font.getTypefacePtr();
    return typeface != nullptr ? typeface->getName() : font.getTypefaceName();
}

}  // namespace kiv::graphics

// Returns 0 on success and -1 on failure. Once both pointers are known to be valid, the outputs
// are cleared, so a later failure leaves a count of 0 and a null list. The array passes to the
// caller, as no pointer to it is kept here.
long jfont_getfontlist(long* count, symbol*** names)
{
    if (count == nullptr || names == nullptr)
        return -1;
    *count = 0;
    *names = nullptr;
    init_system_fonts();
    const std::vector<juce::String> entries =
        font_list_entries(juce::Font::findAllTypefaceNames(),
                          [](const juce::String& family) { return juce::Font::findAllTypefaceStyles(family); });
    auto* block = reinterpret_cast<symbol**>(sysmem_newptr(entries.size() * sizeof(symbol*)));
    // With no entries a null block is no failure: the request was for zero bytes.
    if (block == nullptr && !entries.empty())
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        block[i] = gensym(entries[i].toRawUTF8());
    *count = static_cast<long>(entries.size());
    *names = block;
    return 0;
}

// Splits a full font name into an installed family and a style. A null name is treated as an empty
// one, and either output may be null. Placeholder names are replaced before they become symbols,
// so callers do not see them.
void jfont_normalizefontname(symbol* name, symbol** family, symbol** style)
{
    juce::Font font;
    font.setTypefaceName(from_utf8(name != nullptr ? name->name : nullptr));
    font = normalized_font(font);
    if (family != nullptr)
        *family = gensym(concrete_family_name(font).toRawUTF8());
    if (style != nullptr)
        *style = gensym(concrete_style(font).toRawUTF8());
}

long jfont_isfixedwidth(const char* name)
{
    juce::Font font;
    font.setTypefaceName(from_utf8(name));
    return is_fixed_width(font) ? 1 : 0;
}

const char* jfont_get_default_fixedwidth_name(void)
{
    // Found once, on the first call, and kept in a static string, so the returned pointer stays
    // valid for later calls and must not be freed.
    static const std::string name =
        typeface_family(juce::Font(juce::Font::getDefaultMonospacedFontName(), 12.0f, 0)).toStdString();
    return name.c_str();
}

// The name is found when first read (the toolkit's font list is then scanned): a null buffer
// before that leaves it to the read, whose font list is the same.
void jfont_copy_juce_platform_fontname(char* buffer, long size)
{
    const std::lock_guard lock(platform_name_lock);
    if (buffer == nullptr) {
        // Once the name has been found, a null buffer finds it afresh, so that later reads see a
        // changed default.
        if (platform_name_known)
            compute_platform_name();
        return;
    }
    if (!platform_name_known)
        compute_platform_name();
    // Checked after the name is found, so a call without room still prepares it for the next one.
    if (size <= 0)
        return;
    juce::CharPointer_UTF8(buffer).writeWithDestByteLimit(juce::CharPointer_UTF8(platform_name),
                                                          static_cast<size_t>(size));
}
