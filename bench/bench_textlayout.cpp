// One line of text laid out glyph by glyph, as text layouts and show_text place it: every
// character in the font, one character drawn in a substitute face, and the toolkit's own line
// (one face for all characters) for comparison.
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include "kiv/jfont.h"

namespace {

constexpr const char* kInFont = "The quick brown fox jumps over the lazy dog";
// U+2312, which DejaVu Sans lacks and DejaVu Sans Mono has.
constexpr const char* kWithSubstitute = "The quick brown fox \xe2\x8c\x92 over the lazy dog";

void lay_out(benchmark::State& state, const char* text)
{
    jfont_init();
    t_jfont* font = jfont_create("DejaVu Sans", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 12);
    t_jtextlayout* layout = jtextlayout_create();
    for (auto _ : state) {
        jtextlayout_settext(layout, text, font);
        benchmark::DoNotOptimize(jtextlayout_getnumchars(layout));
    }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

void BM_TextLineInOneFont(benchmark::State& state)
{
    lay_out(state, kInFont);
}
BENCHMARK(BM_TextLineInOneFont);

void BM_TextLineWithASubstitute(benchmark::State& state)
{
    lay_out(state, kWithSubstitute);
}
BENCHMARK(BM_TextLineWithASubstitute);

void BM_TextLineToolkitOnly(benchmark::State& state)
{
    jfont_init();
    const juce::Font font = juce::Font("DejaVu Sans", 12.0f, 0).withPointHeight(12.0f);
    const juce::String text = juce::String::fromUTF8(kWithSubstitute);
    juce::GlyphArrangement glyphs;
    for (auto _ : state) {
        glyphs.clear();
        glyphs.addLineOfText(font, text, 0, 0);
        benchmark::DoNotOptimize(glyphs.getNumGlyphs());
    }
}
BENCHMARK(BM_TextLineToolkitOnly);

}  // namespace
