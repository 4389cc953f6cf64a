// The cord class: attributes, methods, and tear-down.
#include <cstddef>

#include "box/jbox_internal.h"
#include "jpatcher/jpatcher_attr_access.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "cordgeometry/cordgeometry_internal.h"
#include "patchline/jpatchline_internal.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

// Defines the cord class and what happens when a cord is freed. jpatchline_initclass builds the
// class once from a table of attributes, the midpoint interface and a few methods, and stores it
// here only after registration succeeds. Attributes either read a struct member by offset or go
// through the get and set functions below, and the setters tell the patcher about changes through
// line_notify. link_cord enters a cord in its patcher's list, and jpatchline_free undoes that
// along with the connection and the owned memory.
kivclass* s_class = nullptr;
// Each attribute declared with these flags below has no setter of its own.
constexpr long kReadOnly = 0x202;

// A cord is pending while it has no destination box, so the answer is derived from box2 and not
// stored.
t_kiv_err get_pending(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    atom_setlong(a, x->box2 ? 0 : 1);
    return 0;
}

t_kiv_err get_nummidpoints(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    atom_setlong(a, midpoint_count(x));
    return 0;
}

t_kiv_err get_nextline(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    // Through the list's step cache: a walk from the first cord to the last costs one pass.
    void* next = nullptr;
    // The answer is a null object for the last cord and for a cord whose patcher has no list.
    if (x->patcher && x->patcher->lines)
        linklist_next(x->patcher->lines, x, &next);
    atom_setobj(a, next);
    return 0;
}

t_kiv_err get_color(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer_atoms(ac, av, 4);
    if (!a)
        return -1;
    t_jrgba c{};
    // The colour shown is worked out by jpatchline_getcolor and may differ from the stored
    // patchlinecolor, which is why this is not a plain field.
    jpatchline_getcolor(x, &c);
    atom_setfloat(a, c.red);
    atom_setfloat(a + 1, c.green);
    atom_setfloat(a + 2, c.blue);
    atom_setfloat(a + 3, c.alpha);
    return 0;
}

t_kiv_err set_color(t_jpatchline* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 3 || !av)
        return -1;
    // Three values are enough; alpha then becomes 1.
    x->patchlinecolor = t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                                ac >= 4 ? atom_getfloat(av + 3) : 1.};
    const t_jrgba p = x->patcher ? patcher_cord_colour(x->patcher) : x->patchlinecolor;
    const t_jrgba& c = x->patchlinecolor;
    // The cord has its own colour only if it differs from the patcher's. If the patcher's cord
    // colour is 0 0 0 1, setting 0 0 0 gives the same four values and clears owncolor. Without a
    // patcher the colour is compared with itself, which also gives 0.
    x->owncolor = (c.red != p.red || c.green != p.green || c.blue != p.blue || c.alpha != p.alpha) ? 1 : 0;
    line_notify(x->patcher, x, lit<"color">());
    return 0;
}

t_kiv_err set_hidden(t_jpatchline* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    // Any nonzero value is stored as 1. The patcher is told even if nothing changed, unlike in
    // set_editactive.
    x->hidden = atom_getlong(av) ? 1 : 0;
    line_notify(x->patcher, x, lit<"hidden">());
    return 0;
}

t_kiv_err set_editactive(t_jpatchline* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    const char v = atom_getlong(av) ? 1 : 0;
    // Announced only on a real change, and as "color", because it is the cord's look that needs
    // updating.
    if (v != x->editactive) {
        x->editactive = v;
        line_notify(x->patcher, x, lit<"color">());
    }
    return 0;
}

t_kiv_err get_colorattrname(t_jpatchline*, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    atom_setsym(a, lit<"patchlinecolor">());
    return 0;
}

struct Decl {
    const char* name;
    const char* type;
    long flags;
    // Offset of the member in t_jpatchline, or -1 for an attribute reached only through its
    // functions. 0 could be a real offset, so it cannot serve as the marker.
    std::ptrdiff_t offset;
    method get;
    method set;
};

template <class F>
method m(F f)
{
    return kiv::objects::as_method(f);
}

// A FIELD has no getter and is read from the struct at its offset, but it may still have a setter
// when a change needs more than a store.
#define FIELD(name, type, flags, member, set) {name, type, flags, offsetof(t_jpatchline, member), nullptr, set}
#define ACCESSOR(name, type, flags, get, set) {name, type, flags, -1, get, set}

void add_cord_attributes(kivclass* c)
{
    const Decl decls[] = {
        ACCESSOR("nummidpoints", "long", kReadOnly, m(&get_nummidpoints), nullptr),
        FIELD("box1", "object", kReadOnly, box1, nullptr),
        FIELD("outletnum", "long", kReadOnly, outletnum, nullptr),
        FIELD("box2", "object", kReadOnly, box2, nullptr),
        FIELD("inletnum", "long", kReadOnly, inletnum, nullptr),
        ACCESSOR("pending", "char", kReadOnly, m(&get_pending), nullptr),
        FIELD("hidden", "char", 0, hidden, m(&set_hidden)),
        ACCESSOR("patchlinecolor", "float64", 0, m(&get_color), m(&set_color)),
        FIELD("straightthresh", "float64", 0, straightthresh, nullptr),
        FIELD("straightstart", "char", 0, straightstart, nullptr),
        FIELD("straightend", "char", 0, straightend, nullptr),
        ACCESSOR("nextline", "object", kReadOnly, m(&get_nextline), nullptr),
        FIELD("wiretap", "object", kReadOnly, wiretap, nullptr),
        FIELD("inlet", "object", kReadOnly, inlet, nullptr),
        FIELD("outlet", "object", kReadOnly, outlet, nullptr),
        ACCESSOR("colorattrname", "symbol", kReadOnly, m(&get_colorattrname), nullptr),
        FIELD("disabled", "char", 0, disabled, m(&set_disabled)),
        FIELD("editactive", "char", 0, editactive, m(&set_editactive)),
    };
    for (const Decl& d : decls) {
        // The sign of the offset decides which kind of attribute is made. One that cannot be made
        // is left out and the others are still added.
        void* attr = d.offset < 0 ? attribute_new(d.name, gensym(d.type), d.flags, d.get, d.set)
                                  : attr_offset_new(d.name, gensym(d.type), d.flags, d.get, d.set, d.offset);
        if (attr)
            class_addattr(c, attr);
    }
    // These lines refer to patchlinecolor by name, so they must come after the loop that adds it.
    class_attr_addattr_parse(c, "patchlinecolor", "style", lit<"symbol">(), 0, "rgba");
    class_attr_addattr_parse(c, "patchlinecolor", "label", lit<"symbol">(), 0, "Color");
}

#undef FIELD
#undef ACCESSOR

void* appendtodictionary_method(t_jpatchline* x, struct _dictionary* d)
{
    jpatchline_appendtodictionary(x, d);
    return nullptr;
}

}  // namespace

// Null until jpatchline_initclass has succeeded.
kivclass* jpatchline_class()
{
    return s_class;
}

t_atom_long midpoint_count(const t_jpatchline* x)
{
    // The first element of the midpoint block is the number of midpoints; a cord without a block
    // has none.
    return x->midpoints ? static_cast<const t_atom_long*>(x->midpoints)[0] : 0;
}

void link_cord(t_jpatchline* x)
{
    // The cord joins the list before it is announced, so whoever hears of it can already find it
    // there. jpatchline_free later checks this membership.
    if (x->patcher && x->patcher->lines)
        linklist_append(x->patcher->lines, x);
    line_notify(x->patcher, x, lit<"newobject">());
}

}  // namespace kiv::patcher

extern "C" {

void jpatchline_free(t_jpatchline* x)
{
    using namespace kiv::patcher;
    static symbol* const kStops[] = {gensym("cancelanimations"), gensym("eventprobe_stop")};
    static symbol* const s_endprobe = gensym("endprobe");
    // These methods are optional, so each is looked up before it is called. They come first, while
    // the cord is still whole.
    for (symbol* name : kStops)
        if (zgetfn(&x->ob, name))
            object_method(x, name);
    // A cord lacking either box was never fully connected and skips this. The probe ends before
    // the unplugging, while both ends are still in place.
    if (x->connected && x->box1 && x->box2) {
        if (zgetfn(&x->ob, s_endprobe))
            object_method(x, s_endprobe);
        jpatchline_unplug(x);
    }
    // Only a cord the patcher announced is announced gone.
    if (x->patcher && x->patcher->lines && x->patcher->takenout != x &&
        linklist_objptr2index(x->patcher->lines, x) >= 0) {
        // Announced while the cord is still in the list; removing it first would leave listeners
        // with a cord the patcher no longer knows.
        line_notify(x->patcher, x, lit<"free">());
        linklist_chuckobject(x->patcher->lines, x);
    }
    // Otherwise the patcher would keep a pointer to a freed cord.
    if (x->patcher && x->patcher->lastline == &x->ob)
        x->patcher->lastline = nullptr;
    if (x->midpoints)
        sysmem_freeptr(x->midpoints);
    x->midpoints = nullptr;
    // The wiretap belongs to the cord and goes with it.
    if (x->wiretap)
        object_free(x->wiretap);
    x->wiretap = nullptr;
    release_view(x);
}

t_kiv_err jpatchline_initclass(void)
{
    using namespace kiv::patcher;
    using kiv::objects::as_method;
    // A repeated call succeeds without building a second class.
    if (s_class)
        return 0;
    kivclass* c = class_new("jpatchline", as_method(&jpatchline_new), as_method(&jpatchline_free),
                            sizeof(t_jpatchline), nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    add_cord_attributes(c);
    add_midpoint_interface(c);
    // These methods take raw pointers, not atoms, hence atomtype_cant.
    class_addmethod(c, as_method(&appendtodictionary_method), "appendtodictionary", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatchline_plugin), "plugin", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatchline_unplug), "unplug", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatchline_defaultattr), "defaultattr", atomtype_cant, 0);
    run_class_registration(c);
    if (class_register(lit<"nobox">(), c) != 0) {
        // s_class is still null here, so a later call can try again from the start.
        class_free(c);
        return -1;
    }
    s_class = c;
    return 0;
}

}
