// Drawing a text layout on a context.
#include "context/context.h"
#include "textlayout/glyph_draw.h"
#include "textlayout/textlayout.h"

using namespace kiv::graphics;

void jtextlayout_draw(t_jtextlayout* layout, t_jgraphics* g)
{
    if (layout == nullptr || g == nullptr)
        return;
    // Setting the source colour changes the context, so the caller's state is put back at the end,
    // even when there is no toolkit context to draw on.
    jgraphics_save(g);
    const t_jrgba& c = layout->colour;
    jgraphics_set_source_rgba(g, c.red, c.green, c.blue, c.alpha);
    // Read after the colour is set, since source_colour is taken from it.
    const State& s = *g->state;
    if (juce::Graphics* gr = s.graphics()) {
        gr->setColour(s.source_colour);
        draw_glyphs(*gr, layout->glyphs, to_pixels(s));
    }
    jgraphics_restore(g);
}
