// Measuring the text with the owner's font (cached by font, wrap flag and maximum width), and
// sizing the owner's rectangle to the text.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "kiv/attr.h"
#include "kiv/jboxgeometry.h"
#include "kiv/symbol.h"
#include "textfield/textfield_internal.h"

namespace kiv::editor {
namespace {

// Turns a field's text into a width, height and line count, and resizes the owner's box to match.
// textfield_measure does the work: it builds the owner's font, sets the outer line breaks aside
// and answers from the field's one cache record when font, wrap flag and width limit match. The
// text is no part of that key, so a change of text has to drop the cache first. textfield_fit
// measures once or twice and then sets the rectangle. install_text_layout puts these functions
// into the box layer's table.
constexpr double kNoWrapWidth = 1000000000.0;

double rounded_up(double v)
{
    return std::ceil(v - 0.0001);
}

bool is_break(char c)
{
    return c == '\r' || c == '\n';
}

// Line breaks at the start and the end of the text (all of a text made of them only): each adds
// a line of its own, and the text is measured without them.
long outer_breaks(const char* text, std::string& inner)
{
    const std::size_t n = std::strlen(text);
    std::size_t lead = 0;
    while (lead < n && is_break(text[lead]))
        ++lead;
    std::size_t trail = 0;
    // The bound n - lead keeps a break from counting twice: for two newlines alone, lead is 2,
    // trail stays 0, inner is empty and 2 is returned.
    while (trail < n - lead && is_break(text[n - 1 - trail]))
        ++trail;
    inner.assign(text + lead, n - lead - trail);
    return static_cast<long>(lead + trail);
}

void answer(const t_textfield_cache& c, double* width, double* height, t_atom_long* lines, double* minwidth,
            double* minheight)
{
    *width = c.width;
    *height = c.height;
    if (lines)
        *lines = c.lines;
    if (minwidth)
        *minwidth = c.minwidth;
    if (minheight)
        *minheight = c.minheight;
}

void layout_settext(object* tf, const char* text)
{
    textfield_settext(tf, text);
}

t_kiv_err layout_measure(object* tf, t_atom_long wrap, double* width, double* height, t_atom_long* lines,
                         double* minwidth, double* minheight)
{
    return textfield_getlayoutinfo(tf, wrap, width, height, lines, minwidth, minheight);
}

}  // namespace

t_jfont* create_font(t_textfield* x)
{
    t_jbox* b = owner_box(x);
    if (!b)
        return nullptr;
    const char* name = b->b_fontname ? b->b_fontname->name : "";
    const double size = b->b_fontsize > 0 ? b->b_fontsize : 12;
    // b_fontface is a bit set, so 3 gives bold and italic together.
    t_jfont* font = jfont_create(name, (b->b_fontface & 2) ? JGRAPHICS_FONT_SLANT_ITALIC : JGRAPHICS_FONT_SLANT_NORMAL,
                                 (b->b_fontface & 1) ? JGRAPHICS_FONT_WEIGHT_BOLD : JGRAPHICS_FONT_WEIGHT_NORMAL, size);
    if (font && x->underline)
        jfont_set_underline(font, 1);
    return font;
}

// width and height are in-out: *width brings the available width, and success overwrites both.
// Without a font they are left as they came.
t_kiv_err textfield_measure(t_textfield* x, t_atom_long wrap, double* width, double* height, t_atom_long* lines,
                            double* minwidth, double* minheight)
{
    if (!width || !height)
        return -1;
    t_jfont* font = create_font(x);
    if (!font)
        return -1;
    const char* text = x->text;
    if (const char* frozen = frozen_text(x); frozen && std::strlen(frozen) > std::strlen(text)) {
        text = frozen;
        // The cached numbers may belong to the shorter text, and the key cannot tell the two
        // apart.
        drop_cache(x);
    }
    std::string inner;
    const long breaks = outer_breaks(text, inner);
    double em_w = 0;
    double em_h = 0;
    jfont_get_em_dimensions(font, &em_w, &em_h);
    x->em[0] = em_w = rounded_up(em_w);
    x->em[1] = em_h = rounded_up(em_h);
    *width = std::max(*width, em_w);
    *height = std::max(*height, em_h);
    const double* m = x->textmargins;
    // With word wrap the side margins come off the offered width: 200 with margins of 5 leaves
    // 190. Without it the limit is constant, so the offered width cannot cause a cache miss.
    const double maxwidth = x->wordwrap ? *width - m[0] - m[2] : kNoWrapWidth;

    if (!x->cache) {
        x->cache = new (std::nothrow) t_textfield_cache{};
        if (!x->cache) {
            jfont_destroy(font);
            return -1;
        }
    }
    t_textfield_cache& c = *x->cache;
    // On a hit the new font has served only as a key and is destroyed; the cached one stays.
    if (c.font && (c.wrap != 0) == (wrap != 0) && jfont_isequalto(c.font, font) && c.maxwidth == maxwidth) {
        jfont_destroy(font);
        answer(c, width, height, lines, minwidth, minheight);
        return 0;
    }
    // c still refers to the record, so this call must release the cached font yet leave the record
    // allocated.
    drop_cache(x);

    double w = 0;
    double h = 0;
    long measured_lines = 0;
    jfont_text_measuretext_wrapped(font, inner.c_str(), maxwidth, wrap, &w, &h, &measured_lines);
    t_jgraphics_font_extents extents{};
    jfont_extents(font, &extents);
    w = std::max(w, em_w);
    // With an em height of 15, a line height of 14 and a text of two newlines, h becomes 15 + 2 *
    // 14 = 43.
    h = std::max(h, em_h) + static_cast<double>(breaks) * extents.height;

    // The cache owns the font from here on, so this path does not destroy it.
    c.font = font;
    c.wrap = wrap;
    c.maxwidth = maxwidth;
    c.width = m[0] + m[2] + rounded_up(w);
    c.height = m[1] + m[3] + rounded_up(h);
    c.lines = measured_lines;
    c.minwidth = em_w + m[0] + m[2];
    c.minheight = em_h + m[1] + m[3];
    answer(c, width, height, lines, minwidth, minheight);
    return 0;
}

void textfield_fit(t_textfield* x, symbol* kind, double minwidth, double maxwidth)
{
    t_jbox* b = owner_box(x);
    if (!b)
        return;
    t_rect r{};
    jbox_getrect(b, kind, &r);
    double w = maxwidth;
    double h = r.height;
    t_atom_long lines = 0;
    double least_w = 0;
    double least_h = 0;
    if (textfield_measure(x, 1, &w, &h, &lines, &least_w, &least_h) != 0)
        return;
    const double measured = w;
    // An empty text starts from the box's present width, since its measurement would shrink the
    // box to the em minimum.
    double width = *x->text ? measured : r.width;
    if (const double least = std::max(least_w, minwidth); least > width)
        width = least;
    else if (width > maxwidth)
        width = maxwidth;
    // Wrapped text changes height with its width, so a width that was raised or cut needs a second
    // measurement. w is set again because the first one overwrote it.
    if (width != measured) {
        w = width;
        h = r.height;
        if (textfield_measure(x, 1, &w, &h, &lines, &least_w, &least_h) != 0)
            return;
    }
    jbox_setrect(b, kind, r.x, r.y, width, std::max(h, least_h));
}

}  // namespace kiv::editor

extern "C" {

t_kiv_err textfield_getlayoutinfo(object* tf, t_atom_long wrap, double* width, double* height, t_atom_long* lines,
                                  double* minwidth, double* minheight)
{
    auto* x = reinterpret_cast<kiv::editor::t_textfield*>(tf);
    return x ? kiv::editor::textfield_measure(x, wrap, width, height, lines, minwidth, minheight) : -1;
}

void textfield_sizeboxtofittext(object* tf, symbol* kind, double minwidth, double maxwidth)
{
    if (auto* x = reinterpret_cast<kiv::editor::t_textfield*>(tf))
        kiv::editor::textfield_fit(x, kind, minwidth, maxwidth);
}

}

namespace kiv::editor {

void install_text_layout()
{
    // Starting from a copy of the current table keeps the entries that are not replaced here.
    t_jbox_textlayout layout = *jbox_textlayout();
    layout.getlayoutinfo = &layout_measure;
    layout.sizeboxtofittext = &textfield_sizeboxtofittext;
    layout.settext = &layout_settext;
    jbox_settextlayout(&layout);
}

}  // namespace kiv::editor
