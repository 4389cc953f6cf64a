// Text laid out glyph by glyph, as text layouts and show_text place it: one line, and a
// paragraph wrapped into lines; every character in the font, one character drawn in a substitute
// face, and the toolkit's own placement (one face for all characters) for comparison.
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include "kiv/jfont.h"

namespace {

constexpr const char* kInFont = "The quick brown fox jumps over the lazy dog";
// U+2312, which DejaVu Sans lacks and DejaVu Sans Mono has.
constexpr const char* kWithSubstitute = "The quick brown fox \xe2\x8c\x92 over the lazy dog";

// About five lines at the wrap width.
constexpr const char* kParagraphInFont =
    "The quick brown fox jumps over the lazy dog, and then the dog wakes up and chases the fox "
    "across the field until both of them are tired\nand go home.";
constexpr const char* kParagraphWithSubstitute =
    "The quick brown fox jumps over the lazy dog, and then the dog wakes up and chases the fox "
    "across the field until both of them are \xe2\x8c\x92 tired\nand go home.";
constexpr double kWrapWidth = 150;

// wrap 0: one line.
void lay_out(benchmark::State& state, const char* text, double wrap = 0)
{
    jfont_init();
    t_jfont* font = jfont_create("DejaVu Sans", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 12);
    t_jtextlayout* layout = jtextlayout_create();
    for (auto _ : state) {
        if (wrap > 0)
            jtextlayout_set(layout, text, font, 0, 0, wrap, 1000, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                            static_cast<t_jgraphics_textlayout_flags>(0));
        else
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

// wrap 0: one line.
void toolkit_lay_out(benchmark::State& state, const char* utf8, double wrap = 0)
{
    jfont_init();
    const juce::Font font = juce::Font("DejaVu Sans", 12.0f, 0).withPointHeight(12.0f);
    const juce::String text = juce::String::fromUTF8(utf8);
    juce::GlyphArrangement glyphs;
    for (auto _ : state) {
        glyphs.clear();
        if (wrap > 0)
            glyphs.addJustifiedText(font, text, 0, 11, static_cast<float>(wrap), juce::Justification::left);
        else
            glyphs.addLineOfText(font, text, 0, 0);
        benchmark::DoNotOptimize(glyphs.getNumGlyphs());
    }
}

void BM_TextLineToolkitOnly(benchmark::State& state)
{
    toolkit_lay_out(state, kWithSubstitute);
}
BENCHMARK(BM_TextLineToolkitOnly);

void BM_TextWrappedInOneFont(benchmark::State& state)
{
    lay_out(state, kParagraphInFont, kWrapWidth);
}
BENCHMARK(BM_TextWrappedInOneFont);

void BM_TextWrappedWithASubstitute(benchmark::State& state)
{
    lay_out(state, kParagraphWithSubstitute, kWrapWidth);
}
BENCHMARK(BM_TextWrappedWithASubstitute);

void BM_TextWrappedToolkitOnly(benchmark::State& state)
{
    toolkit_lay_out(state, kParagraphWithSubstitute, kWrapWidth);
}
BENCHMARK(BM_TextWrappedToolkitOnly);

}  // namespace
