// The one path of every rectangle change, with its size rules, and the hit tests.
#include <algorithm>

#include "box/jbox_internal.h"
#include "boxgeometry/boxgeometry_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

// Rectangle changes go through jbox_setrect, which finds the stored rectangle by kind, lets
// jbox_checksize alter the proposed size in a local copy, and stores that copy only if a field
// differs. A store is followed by a notification named after the kind and, for the patching
// rectangle, by port work. The atom form fills its gaps from the stored rectangle and then takes
// the same path, as does jbox_validaterects. A kind that rect_of does not know gives null, and the
// callers then do nothing.
bool same(const t_rect& a, const t_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The first two numbers of the attribute-attribute of `patching_size`; false with fewer.
bool size_limit(t_jbox* b, const char* which, double& w, double& h)
{
    long ac = 0;
    atom* av = nullptr;
    const bool ok = object_attr_attr_getvalueof(b, lit<"patching_size">(), gensym(which), &ac, &av) == 0 && ac >= 2;
    if (ok) {
        w = atom_getfloat(av);
        h = atom_getfloat(av + 1);
    }
    if (av)
        sysmem_freeptr(av);
    return ok;
}

// An inlet or outlet box inside a subpatcher stands for a port of the box holding the
// subpatcher, placed by the x of the boxes: moved, it re-places its port there (renumbering the
// cords) and redraws the numbers of its kind.
void replace_port(t_jbox* b)
{
    symbol* cls = object_classname(b);
    const bool inlet = cls == lit<"inlet">();
    if (!inlet && cls != lit<"outlet">())
        return;
    t_jpatcher* p = patcher_of(b);
    auto* holder = p ? reinterpret_cast<t_jbox*>(p->box) : nullptr;
    if (!holder)
        return;
    if (void* port = object_attr_getobj(b, gensym(inlet ? "inlet" : "outlet")))
        inlet ? jbox_inlet(holder, port) : jbox_outlet(holder, port);
    jbox_redraw(b);
    if (!p->freeing)
        jbox_redrawpeers(b);
}

}  // namespace

symbol* patching_kind()
{
    // Kinds are compared by pointer, so callers must pass the symbol gensym returns for the name.
    static symbol* s = gensym("patching_rect");
    return s;
}

symbol* presentation_kind()
{
    static symbol* s = gensym("presentation_rect");
    return s;
}

bool is_presentation(symbol* kind)
{
    return kind == presentation_kind();
}

t_rect* rect_of(t_jbox* b, symbol* kind)
{
    if (!b)
        return nullptr;
    if (kind == patching_kind())
        return &b->b_patching_rect;
    if (kind == presentation_kind())
        return &b->b_presentation_rect;
    return nullptr;
}

void apply_rect(t_jbox* b, symbol* kind, const t_rect& r)
{
    jbox_setrect(b, kind, r.x, r.y, r.width, r.height);
}

}  // namespace kiv::patcher

extern "C" {

void jbox_checksize(t_jbox* b, symbol* kind, t_rect* r)
{
    using namespace kiv::patcher;
    const t_rect* stored = rect_of(b, kind);
    if (!stored || !r || (b->b_state & JBOX_STATE_DEFERSIZE))
        return;
    // A ready box that is only moved skips the rules: stored 100 by 20 and proposed 100 by 20
    // returns here. The revalidating bit turns this shortcut off, because jbox_validaterects
    // proposes the stored size itself.
    const bool settled = (b->b_state & JBOX_STATE_READY) && !(b->b_state & JBOX_STATE_REVALIDATING);
    if (settled && stored->width > 0 && stored->height > 0 && r->width == stored->width &&
        r->height == stored->height)
        return;
    // A box outside the presentation may keep an empty presentation rectangle; without this exit
    // the rules below could give it a size.
    if (is_presentation(kind) && r->width == 0 && r->height == 0 && !b->b_presentation)
        return;
    // The box's own method gets r by pointer and can edit it; a return of 0 ends the check there,
    // skipping both the limits and the text.
    if (zgetfn(reinterpret_cast<object*>(b), lit<"oksize">()) &&
        !object_method(b, lit<"oksize">(), r, kind))
        return;
    double w = 0, h = 0;
    if (size_limit(b, "min", w, h)) {
        // A size that is not a number takes the least one.
        r->width = r->width >= w ? r->width : w;
        r->height = r->height >= h ? r->height : h;
    }
    // Applied after "min", so it wins a conflict: with a minimum width of 50 and 40 here, a
    // proposed 30 becomes 50, then 40.
    if (size_limit(b, "raz", w, h)) {
        r->width = std::min(r->width, w);
        r->height = std::min(r->height, h);
    }
    TextLayout t;
    if (b->b_growboth || !lay_out(b, r->width, r->height, t))
        return;
    // The first layout was made at a width too small for the text, so its height figures are stale
    // once the width is raised and must be taken again.
    if (t.minwidth > r->width) {
        r->width = t.minwidth;
        lay_out(b, r->width, r->height, t);
    }
    r->height = std::max(t.needed, t.height);
}

void jbox_setrect(t_jbox* b, symbol* kind, double x, double y, double width, double height)
{
    using namespace kiv::patcher;
    t_rect* stored = rect_of(b, kind);
    if (!stored)
        return;
    t_rect r{x, y, width, height};
    jbox_checksize(b, kind, &r);
    // Compared after the size rules, so a proposal they turn back into the stored rectangle sends
    // no notification.
    if (same(r, *stored))
        return;
    *stored = r;
    if (kind == patching_kind())
        jbox_io(b);
    box_notify(b, kind->name);
    if (kind == patching_kind())
        replace_port(b);
}

void jbox_getrect(t_jbox* b, symbol* kind, t_rect* out)
{
    const t_rect* r = kiv::patcher::rect_of(b, kind);
    if (r && out)
        *out = *r;
}

t_kiv_err jbox_setrect_fromatoms(t_jbox* b, symbol* kind, t_atom_long argc, atom* argv)
{
    const t_rect* r = kiv::patcher::rect_of(b, kind);
    if (!r || argc < 1 || argc > 4 || !argv)
        return -1;
    // A short list changes only the leading fields: "10 20" moves the box and keeps its size. A
    // wrong atom type returns before anything is stored.
    double v[4] = {r->x, r->y, r->width, r->height};
    for (t_atom_long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != atomtype_long && atom_gettype(argv + i) != atomtype_float)
            return -1;
        v[i] = atom_getfloat(argv + i);
    }
    jbox_setrect(b, kind, v[0], v[1], v[2], v[3]);
    return 0;
}

void jbox_validaterects(t_jbox* b)
{
    using namespace kiv::patcher;
    if (!b || (b->b_state & JBOX_STATE_DEFERSIZE))
        return;
    b->b_state |= JBOX_STATE_REVALIDATING;
    apply_rect(b, patching_kind(), b->b_patching_rect);
    if (b->b_presentation)
        apply_rect(b, presentation_kind(), b->b_presentation_rect);
    b->b_state &= ~JBOX_STATE_REVALIDATING;
}

t_atom_long jbox_intersectspt(t_jbox* b, symbol* kind, t_pt pt)
{
    const t_rect* r = kiv::patcher::rect_of(b, kind);
    if (!r)
        return 0;
    // The right and bottom edges are outside: x 10 with width 20 holds 10 up to just under 30, and
    // an empty rectangle holds no point.
    return pt.x >= r->x && pt.x < r->x + r->width && pt.y >= r->y && pt.y < r->y + r->height ? 1 : 0;
}

t_atom_long jbox_hiddenforview(t_jbox* b, object* view)
{
    if (!b || !view)
        return 0;
    // Hiding counts only in a locked view, so a hidden box can still be edited in an unlocked one.
    if (b->b_hidden && object_attr_getlong(view, lit<"locked">()))
        return 1;
    return object_attr_getlong(view, lit<"presentation">()) && !b->b_presentation ? 1 : 0;
}

}
