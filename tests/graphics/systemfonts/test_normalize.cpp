// Font name normalisation: the matching rules on a made-up font list, the real path on the
// pinned fonts, and the cache in front of it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "font/font_normalize.h"
#include "graphics/support/pinned_fonts.h"
#include "kiv/jfont.h"
#include "kiv/symbol.h"

namespace {

using kiv::graphics::normalize_font;
using kiv::graphics::NormalizedFontCache;

// Lines written to the toolkit's log while it lives.
class LogCapture : public juce::Logger {
public:
    LogCapture() { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    std::string text() const { return lines.joinIntoString("\n").toStdString(); }
    juce::StringArray lines;
};

juce::Font font_named(const char* family, const char* style = "Regular")
{
    return juce::Font(family, style, 12.0f);
}

TEST(Normalize, NameMatchesFamilyAndStyleWords)
{
    const juce::StringArray families{"Plain Sans", "Plain Sans Narrow", "Plain Mono"};
    const std::map<juce::String, juce::StringArray> styles{
        {"Plain Sans", {"Regular", "Bold Condensed", "Bold", "Italic", "Bold Italic"}},
        {"Plain Sans Narrow", {"Regular", "Italic"}},
        {"Plain Mono", {"Regular"}},
    };
    struct Case {
        const char* family;
        const char* style;
        const char* want_family;
        const char* want_style;
    } cases[] = {
        // An installed family, any case, stays as it is, style included.
        {"Plain Sans", "Bold", "Plain Sans", "Bold"},
        {"plain mono", "Regular", "plain mono", "Regular"},
        // The equal style wins before the first style with the same traits.
        {"Plain Sans Bold", "Regular", "Plain Sans", "Bold"},
        // The longest family the name begins with.
        {"Plain Sans Narrow Italic", "Regular", "Plain Sans Narrow", "Italic"},
        // Traits from the font's own style join those of the name.
        {"Plain Sans Italic", "Bold", "Plain Sans", "Bold Italic"},
        // "Regular" beside a trait gives way to the font's style.
        {"Plain Sans Regular", "Italic", "Plain Sans", "Italic"},
        // No equal style: the first with the same traits.
        {"Plain Sans Heavy", "Bold", "Plain Sans", "Bold Condensed"},
        // No style with the traits: "Regular" and the traits.
        {"Plain Mono Oblique", "Regular", "Plain Mono", "Regular Italic"},
        {"\"Plain Mono Bold\"", "Regular", "Plain Mono", "Regular Bold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " / " + c.style);
        const juce::Font font = font_named(c.family, c.style).withHeight(30.0f);
        const juce::Font result =
            normalize_font(font, families, [&styles](const juce::String& f) { return styles.at(f); });
        EXPECT_EQ(result.getTypefaceName(), c.want_family);
        EXPECT_EQ(result.getTypefaceStyle(), c.want_style);
        EXPECT_EQ(result.getHeight(), 30.0f);
    }
}

TEST(Normalize, UnknownNameIsLoggedAndKept)
{
    LogCapture log;
    const juce::Font font = font_named("Fancy Script", "Bold");
    const juce::Font result = normalize_font(font, {"Plain Sans", "Plain Mono"}, [](const juce::String&) {
        return juce::StringArray{"Regular"};
    });
    EXPECT_EQ(result, font);
    EXPECT_EQ(log.text(), "ERROR: typeface name Fancy Script with style Bold not found!\nNOTE: system has 2 typefaces");
}

TEST(Normalize, InstalledFontNames)
{
    struct Case {
        const char* name;
        const char* family;
        const char* style;
    } cases[] = {
        {"DejaVu Serif", "DejaVu Serif", "Regular"},
        {"DejaVu Serif Bold", "DejaVu Serif", "Bold"},  // "Bold Italic" is installed too
        {"DejaVu Serif Bold Italic", "DejaVu Serif", "Bold Italic"},
        {"DejaVu Sans Mono Bold", "DejaVu Sans Mono", "Bold"},
        {"DejaVu Sans Oblique", "DejaVu Sans", "Regular Italic"},  // no italic face of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        symbol* family = nullptr;
        symbol* style = nullptr;
        jfont_normalizefontname(gensym(c.name), &family, &style);
        ASSERT_NE(family, nullptr);
        ASSERT_NE(style, nullptr);
        EXPECT_STREQ(family->name, c.family);
        EXPECT_STREQ(style->name, c.style);
    }
}

TEST(Normalize, NameNoFamilyBeginsWithIsLoggedWithTheNumberOfFamilies)
{
    // The program's cache starts empty: the name is normalised (and logged) afresh.
    NormalizedFontCache::getInstance()->set_size(NormalizedFontCache::kDefaultSize);
    LogCapture log;
    symbol* family = nullptr;
    jfont_normalizefontname(gensym("Nothing Like It"), &family, nullptr);
    EXPECT_STREQ(family->name, "Nothing Like It");
    // The style is the toolkit's placeholder of a font made with a name only.
    EXPECT_EQ(log.text(), "ERROR: typeface name Nothing Like It with style <Regular> not found!\nNOTE: system has " +
                              std::to_string(kiv::test::PinnedFonts::kFamilies) + " typefaces");
}

// A cache whose normaliser counts its calls and answers with the style "Bold".
struct CountingCache {
    CountingCache()
        : cache([this](const juce::Font& f) {
              ++calls;
              return f.withTypefaceStyle("Bold");
          })
    {
    }
    juce::Font get(int n) { return cache.get(font_named(("Family " + std::to_string(n)).c_str())); }

    std::atomic<int> calls{0};
    NormalizedFontCache cache;
};

TEST(NormalizedFontCacheTest, TheLeastRecentlyUsedEntryGoesFirst)
{
    CountingCache c;
    for (int n = 0; n < NormalizedFontCache::kDefaultSize; ++n)
        c.get(n);
    EXPECT_EQ(c.calls, NormalizedFontCache::kDefaultSize);
    c.get(0);  // a hit: now entry 1 is the least recently used
    EXPECT_EQ(c.calls, NormalizedFontCache::kDefaultSize);
    c.get(NormalizedFontCache::kDefaultSize);
    EXPECT_EQ(c.calls, NormalizedFontCache::kDefaultSize + 1);
    c.get(0);
    EXPECT_EQ(c.calls, NormalizedFontCache::kDefaultSize + 1);
    c.get(1);  // evicted: normalised anew
    EXPECT_EQ(c.calls, NormalizedFontCache::kDefaultSize + 2);
    c.cache.set_size(NormalizedFontCache::kDefaultSize);
    c.get(0);
    EXPECT_EQ(c.calls, NormalizedFontCache::kDefaultSize + 3);
}

TEST(NormalizedFontCacheTest, AHitAnswersAsTheMissDidWithTheAskedHeightAndUnderline)
{
    NormalizedFontCache cache;
    const juce::Font asked = font_named("DejaVu Serif Bold");
    const juce::Font first = cache.get(asked);
    juce::Font bigger = asked.withHeight(40.0f);
    bigger.setUnderline(true);
    const juce::Font second = cache.get(bigger);
    EXPECT_EQ(first.getTypefaceName(), "DejaVu Serif");
    EXPECT_EQ(first.getTypefaceStyle(), "Bold");
    EXPECT_EQ(second.getTypefaceStyle(), "Bold");
    EXPECT_EQ(second.getHeight(), 40.0f);
    EXPECT_TRUE(second.isUnderlined());
}

TEST(NormalizedFontCacheTest, MissesOnSeveralThreadsAtOnceAllComplete)
{
    CountingCache c;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&c, t] {
            for (int n = 0; n < 200; ++n)
                EXPECT_EQ(c.get((n * 7 + t) % 30).getTypefaceStyle(), "Bold");
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_GE(c.calls, 30);
}

}  // namespace
