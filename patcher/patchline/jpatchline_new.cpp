// Making a cord: the list form (patcher, box1, outlet, box2, inlet) and the dictionary form
// (patcher, the "patchline" dictionary of a patcher file).
#include <algorithm>

#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jconvert.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "kiv/jcordgeometry.h"
#include "patchline/jpatchline_internal.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

// Builds a patch cord from a list of ends or from a saved dictionary, and returns null when the
// ends can't be used. jpatchline_new reads the arguments into two End records, refuses bad ones,
// fills a new cord and plugs it through complete_connection. Only then does it apply the saved
// attributes, set up painting and link the cord into the patcher. A dictionary must resolve both
// ends, while a list may give one box, which leaves the cord unplugged.
struct End {
    t_jbox* box = nullptr;
    t_atom_long index = 0;
    bool given = false;
    bool foreign = false;  // names a box of another patcher
};

symbol* wusk_namespace()
{
    static symbol* const s = gensym("wusk");
    return s;
}

t_dictionary* as_dictionary(const atom* a)
{
    // The nogood test comes before the class name is read, so a freed object is never asked for
    // its class.
    if (!a || atom_gettype(a) != atomtype_object)
        return nullptr;
    void* o = atom_getobj(a);
    static symbol* const s_dictionary = gensym("dictionary");
    return (o && !object_isnogood(o) && object_classname(o) == s_dictionary) ? static_cast<t_dictionary*>(o) : nullptr;
}

// A box reference: a symbol through the name-change table, then as an id, then as a
// scripting name; an object atom is the box itself, when it is a box of the patcher.
t_jbox* resolve_box(t_jpatcher* p, const atom* a)
{
    if (atom_gettype(a) == atomtype_symbol) {
        symbol* name = atom_getsym(a);
        symbol* renamed = nullptr;
        // A renamed box is looked up under its new name only: with "obj-3" mapped to "obj-12", a
        // cord saved from obj-3 attaches to obj-12. Names not in the table are used as they are.
        if (p->namechanges && dictionary_getsym(p->namechanges, name, &renamed) == 0 && renamed)
            name = renamed;
        if (t_jbox* b = box_from_id(p, name))
            return b;
        return box_from_varname(p, name);
    }
    if (atom_gettype(a) == atomtype_object)
        return box_in(p, atom_getobj(a));
    return nullptr;
}

End read_end(t_jpatcher* p, t_atom_long ac, const atom* av)
{
    End e;
    if (ac < 2 || !av)
        return e;
    e.given = true;
    e.box = resolve_box(p, av);
    // Keeps a box that sits elsewhere apart from a name that matches nothing. Both leave box null,
    // but a foreign end makes jpatchline_new return null without a "not found" message.
    e.foreign = !e.box && atom_gettype(av) == atomtype_object && jbox_isbox(atom_getobj(av));
    e.index = atom_getlong(av + 1);
    return e;
}

End dictionary_end(t_jpatcher* p, t_dictionary* d, symbol* key)
{
    long ac = 0;
    atom* av = nullptr;
    // A missing key gives an empty End, which jpatchline_new then treats like a box that was not
    // found.
    if (dictionary_getatoms(d, key, &ac, &av) != 0)
        return End{};
    return read_end(p, ac, av);
}

void apply_dictionary(t_jpatchline* x, t_dictionary* d)
{
    static symbol* const s_hidden = gensym("hidden");
    static symbol* const s_color = gensym("color");
    static symbol* const s_patchlinecolor = gensym("patchlinecolor");
    static symbol* const s_midpoints = gensym("midpoints");
    static symbol* const s_disabled = gensym("disabled");
    t_atom_long v = 0;
    if (dictionary_getlong(d, s_hidden, &v) == 0)
        x->hidden = v ? 1 : 0;
    long ac = 0;
    atom* av = nullptr;
    // The file's key is "color" but the attribute is "patchlinecolor". Fewer than three components
    // are ignored, and the cord keeps the colour taken from the patcher.
    if (dictionary_getatoms(d, s_color, &ac, &av) == 0 && ac >= 3)
        object_attr_setvalueof(x, s_patchlinecolor, ac, av);
    // A flat run of x and y values, so two atoms make the smallest usable trail. The empty entry
    // that append_midpoints writes for a straight cord is skipped here.
    if (dictionary_getatoms(d, s_midpoints, &ac, &av) == 0 && ac >= 2)
        jpatchline_settrail(x, nullptr, ac, av);
    if (dictionary_getlong(d, s_disabled, &v) == 0 && v) {
        atom on;
        atom_setlong(&on, 1);
        set_disabled(x, nullptr, 1, &on);
    }
    if (const t_jpatcher_hooks* h = jpatcher_hooks(); h->dynamiccolor_process_saved_attr_attributes)
        h->dynamiccolor_process_saved_attr_attributes(x, d);
}

}  // namespace
}  // namespace kiv::patcher

extern "C" t_jpatchline* jpatchline_new(symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (argc < 1 || !argv)
        return nullptr;
    auto p = static_cast<t_jpatcher*>(atom_gettype(argv) == atomtype_object ? atom_getobj(argv) : nullptr);
    static symbol* const s_jpatcher = gensym("jpatcher");
    if (!p || object_isnogood(p) || object_classname(p) != s_jpatcher) {
        error("jpatchline_new: missing patcher");
        return nullptr;
    }
    // The second argument picks the form. Without a dictionary, three or four arguments give a
    // source only, and five or more give both ends.
    t_dictionary* d = argc > 1 ? as_dictionary(argv + 1) : nullptr;
    End src, dst;
    if (d) {
        static symbol* const s_source = gensym("source");
        static symbol* const s_destination = gensym("destination");
        src = dictionary_end(p, d, s_source);
        dst = dictionary_end(p, d, s_destination);
    } else if (argc >= 3) {
        src = read_end(p, 2, argv + 1);
        if (argc >= 5)
            dst = read_end(p, 2, argv + 3);
    }
    // A negative port is out of range for every box, placeholders included.
    if (src.box && (src.index < 0 || (!src.box->b_bogus && src.index >= jbox_numoutlets(src.box))))
        object_error(reinterpret_cast<object*>(src.box), "%s", gensym_tr("patchcord outlet out of range: deleting patchcord")->name);
    // Reports a negative inlet only when the outlet was not negative, so one cord doesn't post
    // both messages. An inlet past the last one is reported by complete_connection instead.
    if (d && src.box && dst.box && src.index >= 0 && dst.index < 0)
        object_error(reinterpret_cast<object*>(dst.box), "%s", gensym_tr("patchcord inlet out of range: deleting patchcord")->name);
    if (d && !src.box && !dst.box && !src.foreign && !dst.foreign)
        object_error(reinterpret_cast<object*>(p), "%s",
                     gensym_tr("patchcord source and destination not found: deleting patchcord")->name);
    if ((!src.box && !dst.box) || src.foreign || dst.foreign)
        return nullptr;
    if (d && !src.box) {
        object_error(reinterpret_cast<object*>(dst.box), "%s", gensym_tr("patchcord source not found: deleting patchcord")->name);
        return nullptr;
    }
    if (d && !dst.box) {
        object_error(reinterpret_cast<object*>(src.box), "%s",
                     gensym_tr("patchcord destination not found: deleting patchcord")->name);
        return nullptr;
    }
    // The messages above only report; this is where a negative port stops the cord, in the list
    // form too.
    if ((src.box && src.index < 0) || (dst.box && dst.index < 0))
        return nullptr;

    kivclass* c = jpatchline_class();
    auto x = c ? static_cast<t_jpatchline*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->patcher = p;
    x->box1 = src.box;
    x->outletnum = src.index;
    x->box2 = dst.box;
    x->inletnum = dst.index;
    x->straightthresh = 6.0;
    // Saved orders start at zero, so minus one makes the first real order count as a change in
    // jpatchline_patchlineupdate.
    x->order = -1;
    x->patchlinecolor = patcher_cord_colour(p);
    void* outlet = jbox_getoutlet(src.box, src.index);
    // jpatchline_plugin does this as well, but a cord with a source and no destination never gets
    // that far.
    if (outlet && p->classnamespace == wusk_namespace())
        outlet_enable(outlet, 0);
    // A cord that fails to plug is freed before link_cord, so it is never announced.
    if (src.box && dst.box && complete_connection(x) != 0) {
        object_free(x);
        return nullptr;
    }
    // Must follow the plugging: set_disabled needs the outlet and inlet pointers to take the
    // connection out again.
    if (d)
        apply_dictionary(x, d);
    init_paint(x);
    // Linked this late so that the announcement finds colour, midpoints and disabled state in
    // place.
    link_cord(x);
    if (d) {
        t_atom_long id = 0, flags = 0;
        // Needs both keys and a cord that has the method; otherwise the saved watchpoint is passed
        // over.
        if (dictionary_getlong(d, lit<"watchpoint_id">(), &id) == 0 &&
            dictionary_getlong(d, lit<"watchpoint_flags">(), &flags) == 0 && zgetfn(&x->ob, lit<"addwiretap">()))
            object_method(x, lit<"addwiretap">(), reinterpret_cast<void*>(id), reinterpret_cast<void*>(flags));
    }
    return x;
}
