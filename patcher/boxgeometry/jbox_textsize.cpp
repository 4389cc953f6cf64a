// Sizing a text box by its text: reflow to a line count, fit to the text, keep the width
// ratio across a font change, and scale the font with the height. Boxes made while their
// patcher shows no view keep the sizing their dictionary asks for under "boxtextinfo" until
// the patcher first shows; it is applied then to the boxes that would cut their text.
#include <algorithm>
#include <cmath>

#include "box/jbox_attr.h"
#include "box/jbox_internal.h"
#include "boxgeometry/boxgeometry_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/attr.h"
#include "kiv/symbol.h"

namespace kiv::patcher {
namespace {

constexpr t_atom_long kMostLines = 30;
constexpr double kWidestSearch = 4800;
constexpr double kOneLine = 40000;
constexpr double kStep = 2;

// The kind a "bfixwidth" argument names: a view's shown rectangle, a symbol, else patching.
symbol* kind_of_argument(t_atom_long argc, atom* argv, object** view)
{
    *view = nullptr;
    if (argc < 1 || !argv)
        return patching_kind();
    if (atom_gettype(argv) == atomtype_symbol)
        return atom_getsym(argv);
    if (atom_gettype(argv) == atomtype_object && atom_getobj(argv)) {
        *view = static_cast<object*>(atom_getobj(argv));
        return object_attr_getlong(*view, gensym("presentation")) ? presentation_kind() : patching_kind();
    }
    return patching_kind();
}

void notify_textchanged(t_jbox* b)
{
    if (b->b_editactive && b->b_textfield)
        object_method(b->b_textfield, gensym("textchanged"));
}

// State bit: a sizing record waits (its values under "boxtextinfo", else all 0).
constexpr char kTextInfoWaits = 8;

symbol* textinfo_key()
{
    static symbol* s = gensym("boxtextinfo");
    return s;
}

struct TextInfo {
    t_atom_long fixwidth = 0;
    t_atom_long linecount = 0;
    t_atom_long presentation_linecount = 0;
};

// The waiting record, taken from the box; false when it has none.
bool take_textinfo(t_jbox* b, TextInfo& info)
{
    if (!(b->b_state & kTextInfoWaits))
        return false;
    b->b_state &= ~kTextInfoWaits;
    void* stored = nullptr;
    if (object_obex_lookup(b, textinfo_key(), &stored) != 0 || !stored)
        return true;
    object_obex_chuck(b, textinfo_key());
    auto* values = static_cast<t_atomarray*>(stored);
    long ac = 0;
    atom* av = nullptr;
    if (atomarray_getatoms(values, &ac, &av) == 0 && ac == 3) {
        info.fixwidth = atom_getlong(av);
        info.linecount = atom_getlong(av + 1);
        info.presentation_linecount = atom_getlong(av + 2);
    }
    object_free(values);
    return true;
}

// Whether the text, laid out at the box's rectangle of that kind, runs past the box: a word
// wider than the box, or lines below its bottom edge (ink may reach into the bottom margin).
bool text_cut(t_jbox* b, symbol* kind)
{
    const t_rect* r = rect_of(b, kind);
    TextLayout t;
    if (!r || !lay_out(b, r->width, r->height, t))
        return false;
    double left = 0, top = 0, right = 0, bottom = 0;
    textfield_get_textmargins(b->b_textfield, &left, &top, &right, &bottom);
    return t.width > r->width || t.height - bottom > r->height;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

void jbox_deferred_textinfo(t_jbox* b, t_dictionary* d)
{
    using namespace kiv::patcher;
    if (!b || !d || !(b->b_state & JBOX_STATE_DEFERSIZE))
        return;
    atom values[3];
    bool any = false;
    static symbol* const keys[3] = {gensym("fixwidth"), gensym("linecount"), gensym("presentation_linecount")};
    for (int i = 0; i < 3; ++i) {
        t_atom_long v = 0;
        dictionary_getlong(d, keys[i], &v);
        atom_setlong(values + i, v);
        any = any || v != 0;
    }
    if (!any) {
        b->b_state |= kTextInfoWaits;
        return;
    }
    if (t_atomarray* record = atomarray_new(3, values)) {
        object_obex_store(b, textinfo_key(), record);
        b->b_state |= kTextInfoWaits;
    }
}

void jpatcher_update_box_before_vis(t_jbox* b)
{
    using namespace kiv::patcher;
    if (!b || !(b->b_state & JBOX_STATE_DEFERSIZE))
        return;
    b->b_state &= ~JBOX_STATE_DEFERSIZE;
    TextInfo info;
    const bool recorded = take_textinfo(b, info);
    if (!b->b_textfield || b->b_growboth) {
        jbox_validaterects(b);
        return;
    }
    // A text box keeps the size its file gives while its text shows whole in it.
    const bool patching_cut = text_cut(b, patching_kind());
    const bool presentation_cut = b->b_presentation && text_cut(b, presentation_kind());
    if (!patching_cut && !presentation_cut)
        return;
    if (recorded) {
        if (info.fixwidth)
            jbox_bfixwidth(b, nullptr, 0, nullptr);
        if (patching_cut)
            jbox_reline(b, patching_kind(), info.linecount);
        if (presentation_cut)
            jbox_reline(b, presentation_kind(), info.presentation_linecount);
    }
    jbox_validaterects(b);
}

void jpatcher_update_boxes_before_vis(t_jpatcher* p)
{
    for (object* box = p ? jpatcher_get_firstobject(reinterpret_cast<object*>(p)) : nullptr; box;
         box = jbox_get_nextobject(box))
        jpatcher_update_box_before_vis(reinterpret_cast<t_jbox*>(box));
}


void jbox_reline(t_jbox* b, symbol* kind, t_atom_long lines)
{
    using namespace kiv::patcher;
    const t_rect* stored = rect_of(b, kind);
    if (!stored || !b->b_textfield || object_attr_getlong(b->b_textfield, gensym("useellipsis")))
        return;
    const t_rect r = *stored;
    TextLayout t;
    if (!lay_out(b, r.width, r.height, t))
        return;
    const t_atom_long wanted = lines ? lines : 1;
    if (t.lines > kMostLines || t.lines == wanted || t.lines == 0) {
        if (t.width > r.width)
            jbox_setrect(b, kind, r.x, r.y, t.width, std::max(t.height, r.height));
        else if (t.height > r.height)
            jbox_setrect(b, kind, r.x, r.y, r.width, t.height);
        return;
    }
    if (lines == 0) {
        TextLayout one;
        if (lay_out(b, kOneLine, r.height, one) && one.width < 1.2 * r.width + 100)
            jbox_setrect(b, kind, r.x, r.y, one.width, r.height);
        return;
    }
    // Written so that a width or minimum width that is not a number cannot keep the search going.
    const double step = t.lines > wanted ? kStep : -kStep;
    const double least = t.minwidth > 0 ? t.minwidth : 0;
    const double start = r.width > least ? r.width : least;
    double width = start;
    TextLayout at;
    for (;;) {
        width += step;
        if (!lay_out(b, width, r.height, at))
            return;
        if (at.lines == wanted) {
            jbox_setrect(b, kind, r.x, r.y, width, at.height);
            break;
        }
        if (!(width <= kWidestSearch) || width < least) {
            jbox_setrect(b, kind, r.x, r.y, start, at.height);
            break;
        }
    }
    box_notify(b, "textchanged");
}

t_kiv_err jbox_measuretext(t_jbox* b, symbol* kind, t_atom_long* lines, double* ratio)
{
    using namespace kiv::patcher;
    const t_rect* r = rect_of(b, kind);
    TextLayout t;
    if (!r || !lay_out(b, r->width, r->height, t))
        return -1;
    if (lines)
        *lines = t.lines;
    if (ratio)
        *ratio = r->width > 0 ? t.width / r->width : 0;
    return 0;
}

void jbox_fontfixwidth(t_jbox* b, symbol* kind, t_atom_long lines, double ratio)
{
    using namespace kiv::patcher;
    if (!rect_of(b, kind))
        return;
    jbox_reline(b, kind, lines);
    t_rect r = *rect_of(b, kind);
    TextLayout t;
    if (!lay_out(b, r.width, r.height, t))
        return;
    if (ratio != 0)
        r.width = std::ceil(t.width / ratio);
    notify_textchanged(b);
    apply_rect(b, kind, r);
}

void jbox_bfixwidth(t_jbox* b, symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (!b || !b->b_textfield)
        return;
    object* view = nullptr;
    symbol* kind = kind_of_argument(argc, argv, &view);
    const t_rect* r = rect_of(b, kind);
    if (!r)
        return;
    if (is_presentation(kind) && !b->b_presentation && (r->width <= 0 || r->height <= 0))
        return;
    double minwidth = 0;
    if (t_jpatcher* p = patcher_of(b)) {
        const double m = static_cast<double>(std::max(jbox_numinlets(b), jbox_numoutlets(b)));
        const double w = p->inlettargetwidth;
        minwidth = 2 * p->inletinset + m * w + (m - 1) * w / 2;
    }
    double maxwidth = 1200;
    if (view) {
        double span[4] = {0, 0, 0, 0};
        if (object_attr_getdouble_array(view, gensym("viewspan"), 4, span) == 4)
            maxwidth = span[0] + span[2] - r->x;
    }
    if (auto fit = jbox_textlayout()->sizeboxtofittext)
        fit(b->b_textfield, kind, minwidth, maxwidth);
    box_notify(b, "textchanged");
}

void jbox_setrect_scalefontsize(t_jbox* b, symbol* kind, t_rect* r)
{
    using namespace kiv::patcher;
    const t_rect* present = rect_of(b, kind);
    if (!present || !r)
        return;
    TextLayout t;
    if (!b->b_textfield || b->b_growboth || !lay_out(b, present->width, present->height, t)) {
        apply_rect(b, kind, *r);
        return;
    }
    if (present->height > 0) {
        b->b_fontsize = least_font_size(b->b_fontsize * r->height / present->height);
        object_attr_touch(b, gensym("fontsize"));
    }
    apply_rect(b, kind, *r);
    jbox_reline(b, kind, t.lines);
}

}

void kiv::patcher::fontfixwidth_method(t_jbox* b, symbol* kind, t_atom_long lines, double* ratio)
{
    jbox_fontfixwidth(b, kind, lines, ratio ? *ratio : 0);
}
