// Font name normalisation: a family name followed by style words becomes an installed family
// with one of its styles; a small cache keeps the last answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

using StylesOf = std::function<juce::StringArray(const juce::String&)>;

// The font's name matched against the installed families and their styles (in the toolkit's
// order). A name that no family begins with is written to the toolkit's log and comes back as
// it is.
juce::Font normalize_font(const juce::Font& font, const juce::StringArray& families, const StylesOf& styles_of);
// The same with the families the toolkit lists.
juce::Font normalize_font(const juce::Font& font);

// The last normalised fonts, keyed by family and style; the least recently used one goes first.
class NormalizedFontCache : private juce::DeletedAtShutdown {
public:
    using Normalizer = std::function<juce::Font(const juce::Font&)>;

    static constexpr int kDefaultSize = 20;

    NormalizedFontCache();
    explicit NormalizedFontCache(Normalizer normalize, int size = kDefaultSize);
    ~NormalizedFontCache() override;

    // The normalised font, with the asked font's height and underline.
    juce::Font get(const juce::Font& font);
    // Drops every entry and keeps count empty ones.
    void set_size(int count);

    static juce::String key_for(const juce::Font& font);

    JUCE_DECLARE_SINGLETON(NormalizedFontCache, false)

private:
    struct Entry {
        juce::String key;
        juce::Font font;
        std::atomic<uint64_t> last_use{0};
    };

    Entry* find(const juce::String& key);
    juce::Font answer(Entry& entry, const juce::Font& asked);

    Normalizer normalize_;
    std::shared_mutex lock_;
    std::vector<Entry> entries_;
    std::atomic<uint64_t> counter_{0};
};

}  // namespace kiv::graphics
