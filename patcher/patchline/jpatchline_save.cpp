// A cord's entry in the patcher dictionary, its colour and its copied look.
#include <vector>

#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jconvert.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "patchline/jpatchline_internal.h"

namespace kiv::patcher {
namespace {

// Writes a cord's state into dictionaries, applies a copied look, and settles which colour a cord
// shows. jpatchline_appendtodictionary makes the full patcher entry, ends and midpoints included,
// while jpatchline_getformatting and jpatchline_applyformatting carry only colour, hidden and
// disabled from one cord to another. The owncolor flag runs through it all: without it, a cord
// shows its patcher's colour.
void append_end(t_dictionary* d, const char* key, t_jbox* b, t_atom_long index)
{
    atom av[2];
    atom_setsym(av, b->b_id ? b->b_id : gensym(""));
    atom_setlong(av + 1, index);
    dictionary_appendatoms(d, gensym(key), 2, av);
}

void append_midpoints(t_jpatchline* x, t_dictionary* d)
{
    const t_atom_long n = midpoint_count(x);
    if (n == 0) {
        dictionary_appendatoms(d, gensym("midpoints"), 0, nullptr);
        return;
    }
    // Skips the count and capacity in front of the points. Three midpoints in storage for eight
    // give six atoms; the spare room isn't written.
    auto points = reinterpret_cast<const double*>(static_cast<const t_atom_long*>(x->midpoints) + 2);
    std::vector<atom> av(static_cast<size_t>(2 * n));
    for (size_t i = 0; i < av.size(); ++i)
        atom_setfloat(&av[i], points[i]);
    dictionary_appendatoms(d, gensym("midpoints"), static_cast<long>(av.size()), av.data());
}

}  // namespace

t_jrgba patcher_cord_colour(t_jpatcher* p)
{
    t_jrgba c = p->default_plcolor;
    object_attr_getcolor(p, gensym("patchlinecolor"), &c);
    return c;
}

}  // namespace kiv::patcher

extern "C" {

// The patcher's colour is looked up on each call, so a cord without its own follows later changes.
void jpatchline_getcolor(t_jpatchline* x, t_jrgba* out)
{
    if (!x || !out)
        return;
    *out = (x->owncolor || !x->patcher) ? x->patchlinecolor : kiv::patcher::patcher_cord_colour(x->patcher);
}

t_atom_long jpatchline_defaultattr(t_jpatchline* x)
{
    return x && !x->owncolor ? 1 : 0;
}

void jpatchline_appendtodictionary(t_jpatchline* x, struct _dictionary* d)
{
    using namespace kiv::patcher;
    if (!x || !x->box1 || !x->box2 || !d)
        return;
    append_end(d, "source", x->box1, x->outletnum);
    append_end(d, "destination", x->box2, x->inletnum);
    if (x->hidden)
        dictionary_appendlong(d, gensym("hidden"), 1);
    // With "imprint" on, a cord without its own colour is saved with the one its field holds,
    // first filled from the patcher in jpatchline_new.
    if (x->owncolor || (x->patcher && object_attr_getchar(x->patcher, gensym("imprint"))))
        dictionary_appendjrgba(d, gensym("color"), &x->patchlinecolor);
    append_midpoints(x, d);
    if (zgetfn(&x->ob, gensym("appendwiretap")))
        object_method(x, gensym("appendwiretap"), d);
    if (x->disabled)
        dictionary_appendlong(d, gensym("disabled"), 1);
    // Order matters only when the outlet has several connections, and is read afresh before
    // saving.
    if (x->outlet && outlet_hasmultipleconnections(x->outlet)) {
        x->order = outlet_getorder(x->outlet, x->inlet);
        if (x->order >= 0)
            dictionary_appendlong(d, gensym("order"), x->order);
        else
            x->order = 0;
    }
}

struct _dictionary* jpatchline_getformatting(t_jpatchline* x)
{
    t_dictionary* d = x ? dictionary_new() : nullptr;
    if (!d)
        return nullptr;
    // Left out when the cord has no colour of its own, so the receiving cord keeps its colour.
    if (x->owncolor)
        dictionary_appendjrgba(d, gensym("patchlinecolor"), &x->patchlinecolor);
    // Written even when zero, so that applying the look can also enable or show a cord.
    dictionary_appendlong(d, gensym("disabled"), x->disabled);
    dictionary_appendlong(d, gensym("hidden"), x->hidden);
    return d;
}

void jpatchline_applyformatting(t_jpatchline* x, struct _dictionary* d)
{
    if (!x || !d)
        return;
    for (const char* key : {"patchlinecolor", "hidden", "disabled"}) {
        long ac = 0;
        atom* av = nullptr;
        // Goes through the attributes, not the fields, so a change of "disabled" also changes the
        // connection.
        if (dictionary_getatoms(d, gensym(key), &ac, &av) == 0 && ac > 0)
            object_attr_setvalueof(x, gensym(key), ac, av);
    }
}

}
