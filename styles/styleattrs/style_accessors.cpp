// The style getter, which walks the chain of sources, and the style setter, which decides
// whether a value becomes the object's own.
#include <algorithm>
#include <mutex>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/qelem.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "styles/style_internal.h"

namespace kiv::styles {

// Reads a style attribute by walking from the object through its named style and that style's
// parents, then on through the objects that "style_getparent" gives, until a holder has the value.
// A write is handed to defer: the setter packs the attribute and its value into atoms, and the
// deferred half stores them and decides whether the value becomes the object's own. The OWN flag
// in the inheritab joins the two halves, because the walk stops at the object itself once that
// flag is set. Optional hooks can take over fills and dynamic colours.
t_hashtab* inheritab_fills(void* x, bool create);

namespace {

// Empty until style_sethooks fills it, so a hook is tested for null before it is called.
t_style_hooks s_hooks{};

using kiv::objects::as_method;
using kiv::objects::method_as;
using kiv::objects::method_from_word;

// The longest chain followed; a style naming itself as parent must not hang the reader.
constexpr int kMaxLinks = 64;

symbol* holder_stylename(void* holder)
{
    if (t_style* s = as_style(holder))
        return s->parentstyle ? s->parentstyle : syms().empty;
    return object_stylename(holder);
}

// An ordinary object holds a value only when its OWN flag is set. The global style accepts
// whatever is asked, which ends the search, while another style needs both the flag and a stored
// entry.
bool holds_value(void* holder, symbol* lookup, void* obj)
{
    t_style* s = as_style(holder);
    if (!s)
        return inheritab_getflags(holder, lookup) & INHERITAB_FLAG_OWN;
    if (s == style_getglobal())
        return true;
    if (!(inheritab_getflags(s, lookup) & INHERITAB_FLAG_OWN) || !s->values)
        return false;
    object* sub = nullptr;
    if (dictionary_getdictionary(s->values, lookup, &sub) != 0 || !sub)
        return false;
    // A multi style counts only if it has an entry for the reading object's class: with a "button"
    // entry alone it is passed over for a "slider". A single-set style serves any class.
    return !s->multi || dictionary_hasentry(reinterpret_cast<t_dictionary*>(sub), object_classname(obj));
}

// The atom given out points at the dictionary kept in the fills table, not at a copy, so a reader
// must not free it.
t_kiv_err read_fill(void* holder, symbol* name, t_atom_long* ac, atom** av)
{
    t_hashtab* fills = inheritab_fills(holder, false);
    void* d = nullptr;
    if (!fills || hashtab_lookup(fills, name, &d) != 0 || !d)
        return -1;
    atom one;
    atom_setobj(&one, d);
    return give_atoms(1, &one, ac, av);
}

// lookup may be the mapped name, so the name of the attribute first asked for goes along to
// style_getvalueof, which uses both to choose between a fill and a plain colour.
t_kiv_err read_at(void* holder, symbol* lookup, void* attr, void* obj, t_atom_long* ac, atom** av)
{
    const symbol* name = static_cast<t_attr*>(attr)->name;
    if (t_style* s = as_style(holder))
        return style_getvalueof(s, lookup, const_cast<symbol*>(name), object_classname(obj), ac, av, obj);
    void* hattr = object_attr_get(holder, lookup);
    if (!hattr)
        return -1;
    // Fills are tested before the getters because their value lies in the fills table or behind
    // the hook.
    if (object_attr_get(hattr, syms().fill))
        return s_hooks.fill_getvalueof ? s_hooks.fill_getvalueof(holder, lookup, ac, av)
                                       : read_fill(holder, lookup, ac, av);
    void* custom = nullptr;
    if (object_obex_lookup(hattr, syms().get, &custom) == 0 && custom)
        return method_as<attr_getter_fn>(reinterpret_cast<method>(custom))(holder, hattr, ac, av);
    method dflt = method_from_word(object_method(hattr, gensym("get_default")));
    return dflt ? method_as<attr_getter_fn>(dflt)(holder, hattr, ac, av) : -1;
}

bool same_atoms(t_atom_long ac1, const atom* av1, t_atom_long ac2, const atom* av2)
{
    if (ac1 != ac2)
        return false;
    for (t_atom_long i = 0; i < ac1; ++i)
        if (!atom_equal(av1 + i, av2 + i))
            return false;
    return true;
}

// The table gets its own clone, since the caller's dictionary may be freed after the set. Anything
// but an object atom is ignored and leaves the flag alone.
void store_fill(void* x, symbol* name, t_atom_long ac, atom* av)
{
    if (ac < 1 || atom_gettype(av) != atomtype_object)
        return;
    auto* d = reinterpret_cast<t_dictionary*>(atom_getobj(av));
    t_hashtab* fills = inheritab_fills(x, true);
    if (!fills || !d)
        return;
    hashtab_store(fills, name, dictionary_clone(d));
    inheritab_setflag(x, name, INHERITAB_FLAG_OWN, 1, 1);
}

// Dictionaries copied for a set that waits for the main thread are held by the object, so
// that they go with it when it is freed before the set runs.
std::mutex s_pending_lock;

t_linklist* pending_copies(void* x, bool create)
{
    static symbol* const key = gensym("__stylepending__");
    return obex_owned<t_linklist>(x, key, create, [] { return linklist_new(); });
}

// Returns null when either the copy or its place in the object's list cannot be had; a copy that
// could not be listed is freed here, as nothing else would own it.
t_dictionary* hold_copy(void* x, t_dictionary* d)
{
    t_dictionary* copy = dictionary_clone(d);
    std::lock_guard<std::mutex> guard(s_pending_lock);
    t_linklist* held = copy ? pending_copies(x, true) : nullptr;
    if (!held || linklist_append(held, copy) < 0) {
        if (copy)
            object_free(copy);
        return nullptr;
    }
    return copy;
}

void free_copy(void* x, void* copy)
{
    std::lock_guard<std::mutex> guard(s_pending_lock);
    if (t_linklist* held = pending_copies(x, false))
        linklist_deleteobject(held, copy);
}

// argv: the attribute (an object atom), then the value.
void setter_deferred(void* x, symbol*, short argc, atom* argv)
{
    if (argc < 1)
        return;
    void* attr = atom_getobj(argv);
    const t_atom_long ac = argc - 1;
    atom* av = argv + 1;
    symbol* name = static_cast<t_attr*>(attr)->name;
    // A nonzero result means the hook has dealt with the value, and nothing more is stored.
    if (s_hooks.dynamiccolor_setsym_setup && s_hooks.dynamiccolor_setsym_setup(x, attr, ac, av))
        return;
    if (object_attr_get(attr, syms().fill)) {
        if (s_hooks.fill_setvalueof)
            s_hooks.fill_setvalueof(x, name, ac, av);
        else
            store_fill(x, name, ac, av);
    } else if (inheritab_getflags(x, name) & INHERITAB_FLAG_OWN) {
        object_attr_invoke_setter(x, attr, ac, av, 1);
    } else {
        // A value equal to the inherited one does not cut the link to the style: with 12
        // inherited, writing 12 leaves the attribute inherited and writing 14 makes it the
        // object's own. The inherited value is read before the setter runs, and a failed read
        // counts as a difference.
        t_atom_long shownc = 0;
        atom* shown = nullptr;
        const bool read = object_style_getter(x, attr, &shownc, &shown) == 0;
        object_attr_invoke_setter(x, attr, ac, av, 1);
        if (!read || !same_atoms(shownc, shown, ac, av))
            inheritab_setflag(x, name, INHERITAB_FLAG_OWN, 1, 1);
        if (shown)
            sysmem_freeptr(shown);
    }
}

// Frees the dictionary copied for the deferred setter after it ran.
void setter_deferred_copy(void* x, symbol* s, short argc, atom* argv)
{
    // The setter reads the copy through argv, so the copy can be released only afterwards.
    setter_deferred(x, s, argc, argv);
    if (argc == 2 && atom_gettype(argv + 1) == atomtype_object)
        free_copy(x, atom_getobj(argv + 1));
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

const t_style_hooks* style_hooks(void)
{
    return &s_hooks;
}

// Hands back the former hooks by value so that a caller can restore them; null clears every hook.
t_style_hooks style_sethooks(const t_style_hooks* hooks)
{
    const t_style_hooks previous = s_hooks;
    s_hooks = hooks ? *hooks : t_style_hooks{};
    return previous;
}

t_kiv_err object_style_getter(void* x, void* attr, t_atom_long* ac, atom** av)
{
    if (!x || !attr || !ac || !av)
        return -1;
    symbol* name = static_cast<t_attr*>(attr)->name;
    symbol* lookup = name;
    // The mapped name is used only while the value is inherited; an own value is read under the
    // attribute's real name.
    if (!(inheritab_getflags(x, name) & INHERITAB_FLAG_OWN))
        if (symbol* mapped = object_attr_getsym(attr, syms().stylemap); mapped && mapped != syms().empty)
            lookup = mapped;
    // holder is the object or style now being tested; link is the last object reached outside the
    // style climb, and it is the one asked for the next parent.
    void* holder = x;
    void* link = x;
    // Styles climbed since the last link: a parent met again ends the climb.
    t_style* climbed[kMaxLinks];
    int nclimbed = 0;
    for (int i = 0; i < kMaxLinks; ++i) {
        if (object_attr_get(holder, lookup) && holds_value(holder, lookup, x))
            return read_at(holder, lookup, attr, x, ac, av);
        symbol* named = holder_stylename(holder);
        if (named != syms().empty) {
            t_style* s = style_lookup(holder, named);
            // A missing style, or one already climbed, does not fail the read: control falls
            // through to the link's parent. Each turn adds at most one style, so climbed cannot
            // overflow.
            if (s && s != holder && std::find(climbed, climbed + nclimbed, s) == climbed + nclimbed) {
                climbed[nclimbed++] = s;
                holder = s;
                continue;
            }
        }
        // The next link starts a new climb and may pass through the same styles again.
        nclimbed = 0;
        method m = object_getmethod(link, syms().style_getparent);
        if (!m)
            return -1;
        void* parent = nullptr;
        const auto r = reinterpret_cast<t_atom_long>(m(link, x, &parent));
        if (r)
            return static_cast<t_kiv_err>(r);
        if (!parent || parent == holder)
            return -1;
        holder = link = parent;
    }
    return -1;
}

t_kiv_err object_style_setter(void* x, void* attr, t_atom_long ac, atom* av)
{
    // The attribute takes one more atom and defer gets the count as a short, so 32766 values make
    // 32767, the largest that fits.
    if (!x || !attr || ac < 0 || ac > 32766)
        return -1;
    atom local[16] = {};
    atom* args = atom_dynamic_start(local, 16, static_cast<long>(ac + 1));
    if (!args)
        return -4;
    atom_setobj(args, attr);
    for (t_atom_long i = 0; i < ac; ++i)
        args[i + 1] = av[i];
    method fn = as_method(&setter_deferred);
    // The caller may free its dictionary before the deferred call runs, so a copy travels in its
    // place.
    if (ac == 1 && atom_gettype(av) == atomtype_object && object_classname(atom_getobj(av)) == gensym("dictionary")) {
        t_dictionary* copy = hold_copy(x, reinterpret_cast<t_dictionary*>(atom_getobj(av)));
        if (!copy) {
            atom_dynamic_end(local, args);
            return -4;
        }
        atom_setobj(args + 1, copy);
        fn = as_method(&setter_deferred_copy);
    }
    defer(x, fn, nullptr, static_cast<short>(ac + 1), args);
    atom_dynamic_end(local, args);
    // Zero means the set was handed over, not that the attribute's setter succeeded.
    return 0;
}

// A custom "set" wins. Without one, usedefault decides whether "set_default" is tried, and finding
// no setter still returns 0.
t_kiv_err object_attr_invoke_setter(void* x, void* attr, t_atom_long ac, atom* av, t_atom_long usedefault)
{
    void* custom = nullptr;
    if (object_obex_lookup(attr, syms().set, &custom) == 0 && custom)
        return method_as<attr_setter_fn>(reinterpret_cast<method>(custom))(x, attr, ac, av);
    if (!usedefault)
        return 0;
    method dflt = kiv::objects::method_from_word(object_method(attr, gensym("set_default")));
    return dflt ? method_as<attr_setter_fn>(dflt)(x, attr, ac, av) : 0;
}

// The getter's address is the mark of a style attribute; one registered with another getter is not
// recognised.
t_atom_long attribute_isstyleattr(void* attr)
{
    if (!attr)
        return 0;
    const method get = static_cast<t_attr*>(attr)->get;
    return get == as_method(&object_style_getter) ? 1 : 0;
}

t_atom_long object_attr_isstyleattr(void* x, symbol* name)
{
    if (!x || name == syms().style || name == syms().parentstyle)
        return 0;
    return attribute_isstyleattr(object_attr_get(x, name));
}

}  // extern "C"
