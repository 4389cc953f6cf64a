// Measuring laid-out glyphs and wrapped text.
#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "font/font.h"
#include "kiv/jfont.h"
#include "textlayout/textlayout.h"

using namespace kiv::graphics;

namespace kiv::graphics {

void measure_glyphs(const juce::GlyphArrangement& glyphs, int start, int count, bool include_whitespace,
                    double* width, double* height, long* numlines)
{
    // A start outside the glyphs measures nothing (the toolkit would read outside them).
    const int first = juce::jlimit(0, glyphs.getNumGlyphs(), start);
    const juce::Rectangle<float> box = glyphs.getBoundingBox(first, count, include_whitespace);
    if (width != nullptr)
        *width = box.getWidth();
    if (height != nullptr)
        *height = box.getHeight();
    if (numlines == nullptr)
        return;
    long lines = 0;
    float previous = -1e8f;
    for (const juce::PositionedGlyph& g : glyphs) {
        if (g.getBaselineY() != previous)
            ++lines;
        previous = g.getBaselineY();
    }
    *numlines = lines;
}

void font_measure_wrapped_uncached(const juce::Font& font, const char* text, double wrapwidth, long includewhitespace,
                                   double* width, double* height, long* numlines)
{
    juce::GlyphArrangement glyphs;
    layout_text(glyphs, font, from_utf8(text), 0, 0, wrapwidth, 100, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    measure_glyphs(glyphs, 0, -1, includewhitespace != 0, width, height, numlines);
}

namespace {

// A wrapped measure asked before: the same font (its attributes and the typeface it resolved
// to, held so that its address is not reused), text, wrap width, whitespace flag and glyph
// fallback switch.
struct WrappedMeasure {
    juce::Typeface::Ptr face;
    juce::Font font;
    std::string text;
    double wrapwidth;
    bool whitespace;
    bool fallback;
    double width, height;
    long lines;
};

// Let go of with the toolkit, as the typefaces they hold must be.
class WrappedMeasures : private juce::DeletedAtShutdown {
public:
    WrappedMeasures() = default;
    ~WrappedMeasures() override { clearSingletonInstance(); }

    static constexpr std::size_t kMost = 4096;
    // The bytes of the texts kept, at most: long texts measured at many widths or edited a
    // character at a time would otherwise hold thousands of copies of themselves.
    static constexpr std::size_t kMostTextBytes = std::size_t(1) << 22;
    std::mutex lock;
    std::unordered_multimap<std::size_t, WrappedMeasure> kept;
    std::size_t textBytes = 0;

    JUCE_DECLARE_SINGLETON(WrappedMeasures, false)
};

JUCE_IMPLEMENT_SINGLETON(WrappedMeasures)

std::size_t measure_hash(const juce::Typeface* face, const juce::Font& font, const std::string& text, double wrap,
                         bool whitespace, bool fallback)
{
    std::size_t h = std::hash<std::string>{}(text);
    const std::size_t flags = std::size_t(whitespace) | std::size_t(fallback) << 1;
    for (const std::size_t v : {std::hash<const void*>{}(face), std::hash<double>{}(wrap),
                                std::hash<float>{}(font.getHeight()), flags})
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace

void font_measure_wrapped(const juce::Font& font, const char* text, double wrapwidth, long includewhitespace,
                          double* width, double* height, long* numlines)
{
    const juce::Typeface::Ptr face = font.getTypefacePtr();
    const bool whitespace = includewhitespace != 0;
    const bool fallback = jfont_getfallbackenabled() != 0;
    std::string key = text ? text : "";
    const std::size_t h = measure_hash(face.get(), font, key, wrapwidth, whitespace, fallback);
    WrappedMeasures& memo = *WrappedMeasures::getInstance();
    const auto answer = [&](const WrappedMeasure& m) {
        if (width != nullptr)
            *width = m.width;
        if (height != nullptr)
            *height = m.height;
        if (numlines != nullptr)
            *numlines = m.lines;
    };
    {
        const std::lock_guard<std::mutex> held(memo.lock);
        const auto [first, last] = memo.kept.equal_range(h);
        for (auto it = first; it != last; ++it) {
            const WrappedMeasure& m = it->second;
            // The wrap width compared by its bits: a NaN width finds its own entry too.
            if (m.face == face && m.whitespace == whitespace && m.fallback == fallback &&
                std::memcmp(&m.wrapwidth, &wrapwidth, sizeof wrapwidth) == 0 && m.text == key && m.font == font) {
                answer(m);
                return;
            }
        }
    }
    WrappedMeasure m{face, font, std::move(key), wrapwidth, whitespace, fallback, 0, 0, 0};
    font_measure_wrapped_uncached(font, text, wrapwidth, includewhitespace, &m.width, &m.height, &m.lines);
    answer(m);
    // Not kept: a measure laid out while the glyph fallback was switched (which setting it saw is
    // unknown), or a text past the budget.
    if ((jfont_getfallbackenabled() != 0) != fallback || m.text.size() > WrappedMeasures::kMostTextBytes)
        return;
    const std::lock_guard<std::mutex> held(memo.lock);
    if (memo.kept.size() >= WrappedMeasures::kMost ||
        memo.textBytes + m.text.size() > WrappedMeasures::kMostTextBytes) {
        memo.kept.clear();
        memo.textBytes = 0;
    }
    memo.textBytes += m.text.size();
    memo.kept.emplace(h, std::move(m));
}

std::size_t font_measures_kept_text_bytes()
{
    WrappedMeasures& memo = *WrappedMeasures::getInstance();
    const std::lock_guard<std::mutex> held(memo.lock);
    return memo.textBytes;
}

}  // namespace kiv::graphics

void jtextlayout_measuretext(t_jtextlayout* layout, long startindex, long numchars, long includewhitespace,
                             double* width, double* height, long* numlines)
{
    if (layout == nullptr)
        return;
    // Limited to the glyphs before narrowing, so that start + count cannot overflow.
    const long total = layout->glyphs.getNumGlyphs();
    const long start = std::clamp(startindex, 0L, total);
    const long count = numchars < 0 ? total - start : std::min(numchars, total - start);
    measure_glyphs(layout->glyphs, static_cast<int>(start), static_cast<int>(count), includewhitespace != 0, width,
                   height, numlines);
}

void jfont_text_measuretext_wrapped(t_jfont* font, const char* text, double wrapwidth, long includewhitespace,
                                    double* width, double* height, long* numlines)
{
    if (font != nullptr)
        font_measure_wrapped(font->font, text, wrapwidth, includewhitespace, width, height, numlines);
}
