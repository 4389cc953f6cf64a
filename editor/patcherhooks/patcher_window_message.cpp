// The old-format "window" message: line count and legacy font set here; the rest goes to the
// first view, or waits for one.
#include <vector>

#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/jlegacyfonts.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jundo.h"
#include "kiv/jviews.h"
#include "kiv/keyevents.h"
#include "kiv/linklist.h"
#include "kiv/outlet.h"
#include "kiv/patchercontrol.h"

namespace {

// Handles the "window" message by sending each request to whoever can serve it. "linecount" and
// "setfont" change the patcher itself and go no further; everything else goes to the first view.
// Without a view, "getsize" is answered from defrect if a thispatcher outlet is there to receive
// it, and what remains is queued in viewrequests as an invocation. For fonts, a failed number
// lookup is stored as -100.
short number_or_none(symbol* font)
{
    const short n = fontinfo_getnumber(font);
    return n < 0 ? -100 : n;
}

void set_font(t_jpatcher* x, t_atom_long ac, atom* av)
{
    // jpatcher_window has already ensured at least one atom, so ruling out a count of 1 is enough
    // to make av + 1 readable.
    if (ac == 1 || atom_gettype(av + 1) != atomtype_symbol || !x->legacyfont)
        return;
    symbol* font = atom_getsym(av + 1);
    short number = 0;
    // This name stands for the patcher's own font and skips the font mapping.
    if (font == gensym("Sans Serif")) {
        font = x->fontname;
        number = number_or_none(font);
    } else {
        char found = 0;
        symbol* mapped = fontmap_getmapping(font, &found);
        if (found)
            font = mapped;
        // -200 marks a name that came out of the mapping; an unmapped font keeps its own number,
        // or -100 if it has none.
        number = found ? -200 : number_or_none(font);
    }
    x->legacyfont->name = font;
    x->legacyfont->number = number;
    if (ac > 2) {
        // The size is optional and whole: 12.7 is stored as 12. An atom of another type leaves the
        // old size in place.
        if (atom_gettype(av + 2) == atomtype_long)
            x->legacyfont->size = atom_getlong(av + 2);
        else if (atom_gettype(av + 2) == atomtype_float)
            x->legacyfont->size = static_cast<t_atom_long>(atom_getfloat(av + 2));
    }
}

// Sizes the caller of a thispatcher asked for: "window size x y right bottom".
bool answer_size(t_jpatcher* x)
{
    // Without an outlet the caller gets false and queues the request instead.
    void* outlet = thispatcher_getoutlet1();
    if (!outlet)
        return false;
    // The answer gives corners, not sizes: a defrect of {100, 80, 400, 300} goes out as size 100
    // 80 500 380.
    const t_rect& r = x->defrect;
    atom out[5];
    atom_setsym(out, gensym("size"));
    atom_setlong(out + 1, static_cast<t_atom_long>(r.x));
    atom_setlong(out + 2, static_cast<t_atom_long>(r.y));
    atom_setlong(out + 3, static_cast<t_atom_long>(r.x + r.width));
    atom_setlong(out + 4, static_cast<t_atom_long>(r.y + r.height));
    outlet_anything(outlet, gensym("window"), 5, out);
    return true;
}

void wait_for_view(t_jpatcher* x, t_atom_long ac, atom* av)
{
    if (!x->viewrequests)
        x->viewrequests = linklist_new();
    if (!x->viewrequests)
        return;
    if (t_invocation* inv = invocation_new(reinterpret_cast<object*>(x), gensym("window"), ac, av))
        linklist_append(x->viewrequests, inv);
    if (!x->legacyorigin)
        return;
    // The bars are switched off right away for a patcher with legacyorigin, in addition to the
    // queued request, so the setting is in place before a view exists.
    for (t_atom_long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_symbol && atom_getsym(av + i) == gensym("nogrow")) {
            x->statusbarvisible = 0;
            x->toolbarvisible = 0;
            break;
        }
}

}  // namespace

extern "C" void jpatcher_window(t_jpatcher* x, symbol*, t_atom_long ac, atom* av)
{
    if (!x || ac <= 0 || !av || atom_gettype(av) != atomtype_symbol)
        return;
    symbol* s = atom_getsym(av);
    if (s == gensym("linecount")) {
        // A missing or non-integer count is ignored, and the message still ends here without
        // reaching a view.
        if (ac != 1 && atom_gettype(av + 1) == atomtype_long)
            x->linecount = atom_getlong(av + 1);
        return;
    }
    if (s == gensym("setfont")) {
        set_font(x, ac, av);
        return;
    }
    if (object* view = jpatcher_getfirstview(x)) {
        // object_method passes pointer-sized arguments, hence the cast of the count.
        object_method(view, gensym("window"), x, reinterpret_cast<void*>(ac), av);
        return;
    }
    if (s == gensym("getsize") && answer_size(x))
        return;
    wait_for_view(x, ac, av);
}
