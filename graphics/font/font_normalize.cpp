/*
 * Turns a font whose family name carries style words into an installed family with one of its
 * styles. The cache answers repeated questions by family and style, and on a miss calls its
 * normaliser, by default normalize_font with the toolkit's own lists. Hits share a lock and misses
 * take it alone. The normaliser runs with that lock held, so it must not ask the same cache again.
 */
#include "font/font_normalize.h"

#include "font/font_extensions.h"
#include "font/style_words.h"
#include "font/system_faces.h"

namespace kiv::graphics {

// Finds the family first and the style second. An exact family match returns the font unchanged;
// otherwise the longest installed name that begins the asked one wins, and what follows it is read
// as style words. The result takes only height and underline from the asked font.
juce::Font normalize_font(const juce::Font& font, const juce::StringArray& families, const StylesOf& styles_of)
{
    const juce::String family = concrete_family_name(font).trim().unquoted();
    juce::String best;
    for (const juce::String& name : families) {
        if (name.equalsIgnoreCase(family))
            return font;
        // The longest name wins whatever the order of the list: "Foo Mono Bold" goes to "Foo Mono"
        // rather than "Foo", which would leave "Mono Bold" as the style.
        if (family.startsWithIgnoreCase(name) && name.length() > best.length())
            best = name;
    }
    if (best.isEmpty()) {
        juce::Logger::writeToLog("ERROR: typeface name " + font.getTypefaceName() + " with style " +
                                 font.getTypefaceStyle() + " not found!");
        juce::Logger::writeToLog("NOTE: system has " + juce::String(families.size()) + " typefaces");
        return font;
    }
    juce::Font result(best, "Regular", font.getHeight());
    result.setUnderline(font.isUnderlined());
    juce::String rest = family.substring(best.length()).trim();
    const juce::String& style = font.getTypefaceStyle();
    const bool bold = style_is_bold(style) || has_word(rest, "bold");
    const bool italic = style_is_italic(style) || has_word(rest, "italic") || has_word(rest, "oblique");
    // The font's own style is used when the name adds none, or when the name says regular but bold
    // or italic is asked for.
    if (rest.isEmpty() || ((bold || italic) && has_word(rest, "regular")))
        rest = style;
    // Words are added only where missing, so "Foo Bold" asked in an italic style looks for "Bold
    // Italic". Oblique counts as italic and gets no second word.
    if (bold && !has_word(rest, "bold"))
        rest << " Bold";
    if (italic && !has_word(rest, "italic") && !has_word(rest, "oblique"))
        rest << " Italic";
    const juce::StringArray styles = styles_of(best);
    for (const juce::String& s : styles)
        if (s.equalsIgnoreCase(rest)) {
            result.setTypefaceStyle(s);
            return result;
        }
    // No style has the exact name, so take the first with the same bold and italic traits. If
    // neither is asked for, the style must also say regular, or a light or condensed one could be
    // chosen.
    for (const juce::String& s : styles)
        if (style_is_bold(s) == bold && style_is_italic(s) == italic && (bold || italic || has_word(s, "regular"))) {
            result.setTypefaceStyle(s);
            return result;
        }
    result.setTypefaceStyle(juce::String("Regular") + (bold ? " Bold" : "") + (italic ? " Italic" : ""));
    return result;
}

juce::Font normalize_font(const juce::Font& font)
{
    init_system_fonts();
    return normalize_font(font, juce::Font::findAllTypefaceNames(),
                          [](const juce::String& family) { return juce::Font::findAllTypefaceStyles(family); });
}

JUCE_IMPLEMENT_SINGLETON(NormalizedFontCache)

NormalizedFontCache::NormalizedFontCache()
    : NormalizedFontCache([](const juce::Font& font) { return normalize_font(font); })
{
}

// A negative size counts as 0, which makes a cache that keeps nothing.
NormalizedFontCache::NormalizedFontCache(Normalizer normalize, int size)
    : normalize_(std::move(normalize)), entries_(static_cast<size_t>(std::max(size, 0)))
{
}

NormalizedFontCache::~NormalizedFontCache()
{
    clearSingletonInstance();
}

juce::String NormalizedFontCache::key_for(const juce::Font& font)
{
    return font.getTypefaceName() + font.getTypefaceStyle();
}

// The caller must hold the lock, shared or exclusive. An entry with a last_use of 0 was never
// filled and is passed over, even if its empty key matches.
NormalizedFontCache::Entry* NormalizedFontCache::find(const juce::String& key)
{
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
        if (e->key == key && e->last_use != 0)
            return &*e;
    return nullptr;
}

// Runs under the shared lock too, so several readers may stamp an entry at once; that is why
// last_use and the counter are atomic. The height and underline are set on a copy, since they are
// not part of the key and differ between callers.
juce::Font NormalizedFontCache::answer(Entry& entry, const juce::Font& asked)
{
    entry.last_use = ++counter_;
    // The key holds the asked style, so its bold and italic are already in the entry.
    juce::Font font = entry.font;
    font.setHeight(asked.getHeight());
    font.setUnderline(asked.isUnderlined());
    return font;
}

juce::Font NormalizedFontCache::get(const juce::Font& font)
{
    const juce::String key = key_for(font);
    {
        const std::shared_lock read(lock_);
        if (Entry* hit = find(key))
            return answer(*hit, font);
    }
    // Another miss may have filled the key between the two locks.
    const std::unique_lock write(lock_);
    if (Entry* hit = find(key))
        return answer(*hit, font);
    if (entries_.empty())
        return normalize_(font);
    // The smallest stamp marks the least recently used entry. Unfilled ones hold 0 and so are
    // taken first, starting from the back, where find begins its search.
    Entry* victim = &entries_.back();
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
        if (e->last_use < victim->last_use)
            victim = &*e;
    victim->key = key;
    victim->font = normalize_(font);
    victim->last_use = ++counter_;
    return victim->font;
}

void NormalizedFontCache::set_size(int count)
{
    const std::unique_lock write(lock_);
    // Entries hold an atomic and cannot be copied or moved, so a new vector is built instead of
    // resizing the old one.
    entries_ = std::vector<Entry>(static_cast<size_t>(std::max(count, 0)));
}

}  // namespace kiv::graphics
