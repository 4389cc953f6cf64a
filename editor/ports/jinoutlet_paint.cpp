// What an inlet or outlet box paints: its background, the triangle of its kind and, when the
// box is wide enough, the number of the port it stands for; and the drawing of them.
#include <string>

#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jfont.h"
#include "kiv/symbol.h"
#include "ports/ports_internal.h"

namespace kiv::editor {
namespace {

// Narrower boxes show the triangle only.
constexpr double kNumberedWidth = 14;
// Centred horizontally and vertically.
constexpr long kCentred = 36;

// The number in a bold text layout of the patcher's font, in the patcher's
// "textcolor_inverse" when it has one (else the layout's own colour).
void draw_number(t_jinoutlet* x, t_jgraphics* g, const PortPaint& paint)
{
    // The patcher may have no font name, and then an empty one is passed.
    t_jfont* font = jfont_create(paint.font_name ? paint.font_name->name : "", JGRAPHICS_FONT_SLANT_NORMAL,
                                 JGRAPHICS_FONT_WEIGHT_BOLD, paint.font_size);
    t_jtextlayout* layout = jtextlayout_create();
    if (font && layout) {
        const t_rect& r = paint.text_rect;
        jtextlayout_set(layout, paint.text.c_str(), font, r.x, r.y, r.width, r.height,
                        static_cast<t_jgraphics_text_justification>(paint.justification),
                        static_cast<t_jgraphics_textlayout_flags>(0));
        // If the patcher is missing or the lookup fails, no colour is set on the layout.
        t_jrgba colour{};
        if (x->enclosing && object_attr_getcolor(x->enclosing, gensym("textcolor_inverse"), &colour) == 0)
            jtextlayout_settextcolor(layout, &colour);
        jtextlayout_draw(layout, g);
    }
    // The layout was set up with the font, so it goes first.
    jtextlayout_destroy(layout);
    if (font)
        jfont_destroy(font);
}

}  // namespace

// Works out all that is to be painted without drawing it. An inlet 30 wide gets the text rectangle
// {6, 1.5, 18, 15} and a font size of 12.
PortPaint port_paint(t_jinoutlet* x, double width, double height)
{
    const PortKind& kind = kind_of(x);
    // This call has a side effect: when the index has changed it is stored and the box's peers are
    // redrawn. A second call right after finds the index unchanged and triggers no redraw.
    const t_atom_long index = jinoutlet_refreshindex(x);
    PortPaint paint{};
    paint.background = t_rect{0, 0, width, height};
    for (int i = 0; i < 3; ++i)
        paint.triangle[i] = t_pt{kind.triangle[i].x * width, kind.triangle[i].y * height};
    paint.triangle_theme = kind.inlet && x->cool ? gensym("patcher_cool_inlet") : nullptr;
    // The stored field is the fallback; the attribute lookup below may replace it, for example
    // with the colour mapped from the style.
    paint.tricolor = x->tricolor;
    object_attr_getcolor(x, gensym("tricolor"), &paint.tricolor);
    // A width of 14 still gets a number, while 13.9 does not, and the text fields then stay empty.
    paint.numbered = width >= kNumberedWidth;
    if (!paint.numbered)
        return paint;
    // Index 0 means the port has no place on a parent box, so the letter of its kind appears
    // instead.
    paint.text = index ? std::to_string(index) : kind.zero_text;
    // Vertical measures use the width as well, so a taller box leaves the number's size and
    // position alone.
    paint.text_rect = t_rect{0.2 * width, kind.text_top * width, 0.6 * width, 0.5 * width};
    paint.font_size = 0.4 * width;
    paint.font_name = x->enclosing ? x->enclosing->fontname : nullptr;
    paint.justification = kCentred;
    return paint;
}

// theme_colour may be null, and the triangle then takes the box's own colour.
void port_draw(t_jinoutlet* x, t_jgraphics* g, double width, double height, const t_jrgba* theme_colour)
{
    if (!g)
        return;
    const PortPaint paint = port_paint(x, width, height);
    t_jrgba background{};
    // A patcher without a readable "bgcolor" gets no background fill, and the triangle is drawn
    // over what is already there.
    if (x->enclosing && object_attr_getcolor(x->enclosing, gensym("bgcolor"), &background) == 0) {
        jgraphics_set_source_jrgba(g, &background);
        jgraphics_rectangle(g, paint.background.x, paint.background.y, paint.background.width,
                            paint.background.height);
        jgraphics_fill(g);
    }
    // The theme colour is used only if the box asks for one and the caller found it; each
    // condition alone falls back to tricolor.
    const t_jrgba* colour = paint.triangle_theme && theme_colour ? theme_colour : &paint.tricolor;
    jgraphics_set_source_jrgba(g, colour);
    const t_pt* t = paint.triangle;
    jgraphics_triangle(g, t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y);
    jgraphics_fill(g);
    if (paint.numbered)
        draw_number(x, g, paint);
}

void jinoutlet_paint(t_jinoutlet* x, object* view)
{
    t_rect r{};
    // No view, or no rectangle for the box in that view, means nothing to paint.
    if (!view || jbox_get_rect_for_view(reinterpret_cast<object*>(x), view, &r) != 0)
        return;
    auto* g = static_cast<t_jgraphics*>(object_method(view, gensym("getjgraphics")));
    // Needed here just for the theme name; port_draw computes its own copy for the drawing.
    const PortPaint paint = port_paint(x, r.width, r.height);
    t_jrgba theme{}, unused{};
    // A failed lookup hands null to port_draw, so a cool inlet then keeps its tricolor.
    const bool themed = paint.triangle_theme && jcolor_getcolor(paint.triangle_theme, &theme, &unused) == 0;
    port_draw(x, g, r.width, r.height, themed ? &theme : nullptr);
}

}  // namespace kiv::editor
