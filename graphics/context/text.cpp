// The current font of a context, and text drawn at the current point or added to the path.
#include "common/interface_enum.h"
#include "context/context.h"
#include "font/font.h"
#include "textlayout/glyph_draw.h"
#include "textlayout/line.h"

using namespace kiv::graphics;

namespace {

// Lays the text out on one line from the current point (user coordinates), hands the glyphs
// over, then starts a new sub-path where the text ends.
template <typename Use>
void at_current_point(t_jgraphics* g, const char* text, Use use)
{
    State& s = *g->state;
    // The path's points have been through the user transform, so the inverse takes the current one
    // back to user coordinates for the layout.
    const juce::Point<float> current = g->path.getCurrentPosition();
    double x0 = current.x, y0 = current.y;
    s.inverse.transformPoint(x0, y0);
    juce::GlyphArrangement glyphs;
    add_line(glyphs, s.font, from_utf8(text), static_cast<float>(x0), static_cast<float>(y0));
    // Runs before the new sub-path starts: outlines added to the path move its current point,
    // which is then set to the text's end.
    use(s, glyphs);
    // Whitespace counts towards the width, so trailing spaces move the point as well. From x 10,
    // text 30 wide ends at 40, which a user scale of 2 puts at 80 in the path. The next text call
    // carries on from there.
    double x1 = x0 + glyphs.getBoundingBox(0, -1, true).getWidth(), y1 = y0;
    s.user.transformPoint(x1, y1);
    g->path.startNewSubPath(static_cast<float>(x1), static_cast<float>(y1));
}

}  // namespace

void jgraphics_select_font_face(t_jgraphics* g, const char* name, t_jgraphics_font_slant slant,
                                t_jgraphics_font_weight weight)
{
    State& s = *g->state;
    // Only the size carries over from the current font to the new one.
    s.font = make_font(name, kiv::graphics::interface_enum_value(slant), kiv::graphics::interface_enum_value(weight),
                       point_size_of(s.font));
}

void jgraphics_select_jfont(t_jgraphics* g, t_jfont* font)
{
    // A null font leaves the current one in place.
    if (font != nullptr)
        g->state->font = font->font;
}

void jgraphics_set_font_size(t_jgraphics* g, double size)
{
    State& s = *g->state;
    s.font = with_point_size(s.font, size);
}

void jgraphics_set_underline(t_jgraphics* g, unsigned char flag)
{
    g->state->font.setUnderline(flag != 0);
}

void jgraphics_font_extents(t_jgraphics* g, t_jgraphics_font_extents* extents)
{
    font_extents(g->state->font, extents);
}

void jgraphics_text_measure(t_jgraphics* g, const char* text, double* width, double* height)
{
    font_text_measure(g->state->font, text, width, height);
}

void jgraphics_text_measuretext_wrapped(t_jgraphics* g, const char* text, double wrapwidth, long includewhitespace,
                                        double* width, double* height, long* numlines)
{
    font_measure_wrapped(g->state->font, text, wrapwidth, includewhitespace, width, height, numlines);
}

void jgraphics_show_text(t_jgraphics* g, const char* text)
{
    at_current_point(g, text, [](State& s, const juce::GlyphArrangement& glyphs) {
        juce::Graphics* gr = s.graphics();
        // Without a Graphics nothing is painted, but at_current_point still moves the current
        // point past the text.
        if (gr == nullptr)
            return;
        install_source(s, *gr, 1.0);
        // The glyphs are laid out in user coordinates; the transform from to_pixels is passed
        // along to place them on the target.
        draw_glyphs(*gr, glyphs, to_pixels(s));
    });
}

void jgraphics_text_path(t_jgraphics* g, const char* text)
{
    at_current_point(g, text, [g](State& s, const juce::GlyphArrangement& glyphs) {
        juce::Path outlines;
        glyphs.createPath(outlines);
        // Outlines come in user coordinates, while the path keeps points after the user transform;
        // without this step the text would not line up with the rest of the path. The base
        // transform is not applied here.
        outlines.applyTransform(s.user);
        g->path.addPath(outlines);
    });
}
