// A dynamic colour on the object's attribute: its attribute-attributes "dynamiccolor" and
// "expression", the per-object message named like it, applying an entry, and the six-atom
// extended value.
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "dynamiccolors/dynamiccolor_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/hashtab.h"
#include "kiv/jcolor.h"
#include "kiv/jstyle.h"
#include "kiv/jstylefill.h"
#include "kiv/obex.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles::dynamic {
namespace {

using kiv::objects::as_method;

constexpr char kPrefix[] = "themecolor.";
// sizeof counts the closing NUL, so one is taken off. The result is 11, the offset at which the
// colour's name starts in an expression.
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;

// Reads the back pointer that attr_alloc leaves on the object's copy of the attribute. Without one
// the result is null, which makes the getters fail and the setter stop early.
void* owner_of(void* attr)
{
    void* owner = nullptr;
    return attr && object_obex_lookup(attr, syms().dynamiccolor_owner, &owner) == 0 ? owner : nullptr;
}

symbol* attr_name(void* attr)
{
    return static_cast<t_attr*>(attr)->name;
}

t_kiv_err give_symbol(symbol* s, t_atom_long* ac, atom** av)
{
    atom a;
    atom_setsym(&a, s);
    return give_atoms(1, &a, ac, av);
}

// "dynamiccolor": the name followed when it is not the default; the empty symbol when not
// following a non-empty default; fails otherwise.
t_kiv_err dynamiccolor_value(void* attr, symbol** out)
{
    void* x = owner_of(attr);
    symbol* name = attr_name(attr);
    // With create false, asking for the value of an attribute that has no entry fails rather than
    // making one.
    Entry* e = x ? getinfo(x, name, false) : nullptr;
    if (!e)
        return KIV_ERR_GENERIC;
    symbol* def = default_name(x, name);
    // With the default "accent", an entry that is off reports the empty symbol, one that follows
    // "sky" reports "sky", and one that follows "accent" fails, as nothing differs from the
    // default.
    if (!e->on && def && def != syms().empty) {
        *out = syms().empty;
        return KIV_ERR_NONE;
    }
    if (e->on && e->name != def) {
        *out = e->name;
        return KIV_ERR_NONE;
    }
    return KIV_ERR_GENERIC;
}

t_kiv_err dynamiccolor_get(void* attr, void*, t_atom_long* ac, atom** av)
{
    symbol* value = nullptr;
    const t_kiv_err err = dynamiccolor_value(attr, &value);
    return err ? err : give_symbol(value, ac, av);
}

t_kiv_err dynamiccolor_set(void* attr, void* attrattr, t_atom_long ac, atom* av)
{
    // A value that is not a symbol is ignored without an error.
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol)
        return KIV_ERR_NONE;
    attribute_method_set(attr, attrattr, 1, av);
    void* x = owner_of(attr);
    if (!x)
        return KIV_ERR_NONE;
    symbol* name = attr_name(attr);
    symbol* chosen = atom_getsym(av);
    Entry* e = getinfo(x, name, true);
    if (!e)
        return KIV_ERR_GENERIC;
    // The empty symbol only stops the following. The entry keeps its name, which apply still needs
    // to drop the link.
    if (chosen == syms().empty) {
        e->on = false;
        return KIV_ERR_NONE;
    }
    store_name(x, name, *e, chosen);
    e->on = true;
    // Links by the entry's name rather than by the chosen symbol, since store_name may have turned
    // a label into its id.
    jcolor_linkcolor_fromdynamic(x, e->name, name);
    return KIV_ERR_NONE;
}

t_kiv_err expression_get(void* attr, void*, t_atom_long* ac, atom** av)
{
    symbol* value = nullptr;
    if (const t_kiv_err err = dynamiccolor_value(attr, &value))
        return err;
    // The name "accent" becomes "themecolor.accent". The empty symbol stays empty, because a bare
    // prefix would be refused by expression_set.
    return give_symbol(value == syms().empty ? value : gensym((kPrefix + std::string(value->name)).c_str()), ac, av);
}

t_kiv_err expression_set(void* attr, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return KIV_ERR_GENERIC;
    symbol* s = atom_getsym(av);
    atom chosen;
    atom_setsym(&chosen, syms().empty);
    // "themecolor.accent" passes "accent" on and the bare prefix fails. Any other text leaves the
    // empty symbol chosen, so the attribute stops following a colour.
    if (s && std::strncmp(s->name, kPrefix, kPrefixLength) == 0) {
        if (!s->name[kPrefixLength])
            return KIV_ERR_GENERIC;
        atom_setsym(&chosen, gensym(s->name + kPrefixLength));
    }
    // Goes through the "dynamiccolor" attribute-attribute, so that dynamiccolor_set alone changes
    // the entry and the link.
    return object_attr_setvalueof(attr, syms().dynamiccolor, 1, &chosen);
}

void add_attrattr(void* x, symbol* name, const char* attrattr, method get, method set, symbol* def)
{
    void* made = attribute_new(attrattr, syms().symbol_type, 0, get, set);
    if (!made || object_attr_addattr(x, name, made) != 0)
        return;
    void* attr = object_attr_get(x, name);
    atom a;
    atom_setsym(&a, def);
    // Gives the new attribute-attribute a "default" of its own. The post-load fix-up compares the
    // one on "dynamiccolor" with the entry's name.
    object_attr_addattr_atoms(attr, gensym(attrattr), syms().dflt, syms().symbol_type, 0, 1, &a);
}

// Registered by attr_alloc under the attribute's name, so the message's symbol is also the
// attribute to change.
void override_method(void* x, symbol* s, long ac, atom* av)
{
    object_attr_dynamiccolor_setter_override(x, s, ac, av);
}

// Ordinary access for attributes that are not allocated.
t_kiv_err plain_get(void* x, void* attr, t_atom_long* ac, atom** av)
{
    method m = reinterpret_cast<method>(object_method(attr, gensym("getmethod"), gensym("get")));
    if (!m)
        return KIV_ERR_GENERIC;
    kiv::objects::method_words w{ac, av};
    return static_cast<t_kiv_err>(reinterpret_cast<t_ptr_int>(kiv::objects::call_accessor_words(m, x, attr, w)));
}

t_kiv_err ext_get(void* x, void* attr, t_atom_long* ac, atom** av)
{
    symbol* name = attr_name(attr);
    if (!allocated_attr(x, name))
        return plain_get(x, attr, ac, av);
    const Entry* e = getinfo(x, name, false);
    atom out[6];
    // The four colour atoms are the regular colour, even while a named one is followed. Without an
    // entry the answer is 0 0 0 0, the empty symbol and 0.
    const t_jrgba regular = e ? e->regular : t_jrgba{0, 0, 0, 0};
    jrgba_to_atoms(&regular, out);
    atom_setsym(out + 4, e ? e->name : syms().empty);
    atom_setlong(out + 5, e && e->on ? 1 : 0);
    return give_atoms(6, out, ac, av);
}

t_kiv_err ext_set(void* x, void* attr, t_atom_long ac, atom* av)
{
    symbol* name = attr_name(attr);
    if (ac < 1 || !av)
        return KIV_ERR_GENERIC;
    if (!allocated_attr(x, name)) {
        // Only the six-atom form allocates the attribute here. Other lengths take the ordinary
        // setter, so plain values don't turn an attribute into a dynamic one.
        if (ac != 6)
            return object_attr_setvalueof(x, name, ac, av);
        attr_alloc(x, name);
    }
    Entry* e = getinfo(x, name, true);
    if (!e)
        return KIV_ERR_GENERIC;
    if (ac != 4 && ac != 6) {
        // A fill value: the object's own fill, whose colour becomes the regular colour.
        t_fillspec fs{};
        if (!object_attr_getfill(x, name))
            return KIV_ERR_GENERIC;
        // The fill is stored first and its colour read back into the entry. The apply below then
        // writes that same colour out again instead of an outdated one.
        object_style_fill_setvalueof(x, name, ac, av);
        if (object_attr_getfillspec(x, name, &fs) == 0)
            e->regular = fs.color;
        object_attr_setinherited(x, name, 0, 0);
        e->on = false;
        return object_attr_dynamiccolor_apply(x, name);
    }
    atoms_to_jrgba(4, av, &e->regular);
    if (ac == 4) {
        e->on = false;
    } else {
        // Six atoms such as 1 0 0 1 accent 1 set red as the regular colour and follow "accent". If
        // the fifth atom is not a symbol, the earlier name stays.
        if (symbol* s = atom_getsym(av + 4); s && atom_gettype(av + 4) == atomtype_symbol)
            store_name(x, name, *e, s);
        e->on = atom_getlong(av + 5) != 0;
    }
    return object_attr_dynamiccolor_apply(x, name);
}

}  // namespace

// The "dynamiccolor" attribute-attribute is the mark of an allocated copy, as attr_alloc adds it.
void* allocated_attr(void* x, symbol* attr)
{
    void* a = x && attr ? object_attr_get(x, attr) : nullptr;
    return a && object_attr_get(a, syms().dynamiccolor) ? a : nullptr;
}

void attr_alloc(void* x, symbol* attr)
{
    // A second call does nothing. The attribute must be local to the object before anything is
    // added to it, or the additions would not belong to this object alone.
    if (allocated_attr(x, attr) || object_attr_enforcelocal(x, attr) != 0)
        return;
    symbol* def = default_name(x, attr);
    if (!def)
        def = syms().empty;
    add_attrattr(x, attr, "dynamiccolor", as_method(&dynamiccolor_get), as_method(&dynamiccolor_set), def);
    add_attrattr(x, attr, "expression", as_method(&expression_get), as_method(&expression_set),
                 def == syms().empty ? def : gensym((kPrefix + std::string(def->name)).c_str()));
    void* a = object_attr_get(x, attr);
    // Marks "expression" to be saved. It is the value that saved_off looks for when a box is
    // loaded again.
    object_attr_addattr_parse(a, "expression", "save", syms().long_type, 0, "1");
    // The owner is a plain back pointer for owner_of, so it is stored as data and not as an object
    // that the attribute holds.
    object_obex_storeflags(a, syms().dynamiccolor_owner, x, HASHTAB_FLAG_DATA);
    object_addmethod(x, as_method(&override_method), attr->name, atomtype_gimme, 0);
}

// Labels are resolved before the comparison, so a label and its id count as the same colour and
// keep their link. Making the new link is left to the caller.
void store_name(void* x, symbol* attr, Entry& e, symbol* name)
{
    name = resolve(name);
    if (e.name && e.name != name)
        jcolor_unlinkcolor_fromdynamic(x, e.name, attr);
    e.name = name;
}

// The hooks sit on the class's attribute and so also run for objects that have not allocated it,
// which is why both accessors check allocated_attr first.
void install_ext_hooks(void* classattr)
{
    object_method(classattr, gensym("setmethod"), gensym("get_ext"), as_method(&ext_get));
    object_method(classattr, gensym("setmethod"), gensym("set_ext"), as_method(&ext_set));
}

}  // namespace kiv::styles::dynamic

using namespace kiv::styles::dynamic;

extern "C" {

t_kiv_err object_attr_dynamiccolor_apply(void* x, symbol* attr)
{
    Entry* e = object_attr_dynamiccolor_supported(x, attr) ? getinfo(x, attr, false) : nullptr;
    if (!e)
        return KIV_ERR_GENERIC;
    // A followed colour is applied by setting "dynamiccolor", which leads to dynamiccolor_set and
    // its link. Without an allocated copy there is nothing to set, and the call still succeeds.
    if (e->on) {
        if (void* a = allocated_attr(x, attr)) {
            atom name;
            atom_setsym(&name, e->name);
            object_attr_setvalueof(a, syms().dynamiccolor, 1, &name);
        }
        return KIV_ERR_NONE;
    }
    atom colour[4];
    jrgba_to_atoms(&e->regular, colour);
    // The link goes before the regular colour is written, so the attribute is no longer tied to
    // the named colour when it gets its own value.
    jcolor_unlinkcolor_fromdynamic(x, e->name, attr);
    // A fill keeps its fillspec with the regular colour, and its remembered type.
    t_fillspec fs{};
    if (object_attr_getfill(x, attr) && object_attr_getfillspec(x, attr, &fs) == 0) {
        fs.color = e->regular;
        // A remembered type is used once: -1 means that there is none.
        if (e->filltype >= 0) {
            fs.type = static_cast<char>(e->filltype);
            e->filltype = -1;
        }
        t_dictionary* d = dictionary_new();
        if (!d)
            return KIV_ERR_GENERIC;
        fillspec_setdictionary(&fs, d);
        atom fill;
        atom_setobj(&fill, d);
        const t_kiv_err err = object_attr_setvalueof(x, attr, 1, &fill);
        // The dictionary only carries the fill to the setter and is released here whether or not
        // the setting succeeded.
        object_free(d);
        return err;
    }
    return object_attr_setvalueof(x, attr, 4, colour);
}

void object_attr_dynamiccolor_setter_override(void* x, symbol* attr, t_atom_long ac, atom* av)
{
    if (!object_attr_dynamiccolor_supported(x, attr) || ac < 1 || !av)
        return;
    Entry* e = getinfo(x, attr, true);
    if (!e)
        return;
    // One symbol means a colour to follow; anything else is read as components.
    if (ac == 1 && atom_gettype(av) == atomtype_symbol) {
        e->on = true;
        store_name(x, attr, *e, atom_getsym(av));
    } else {
        // Missing components keep these defaults, so 0.5 0.2 gives 0.5 0.2 0 1, and atoms after
        // the fourth are ignored.
        double v[4] = {0, 0, 0, 1};
        for (t_atom_long i = 0; i < ac && i < 4; ++i)
            v[i] = atom_getfloat(av + i);
        e->regular = t_jrgba{v[0], v[1], v[2], v[3]};
        e->on = false;
        if (object_attr_getinherited(x, attr))
            object_attr_setinherited(x, attr, 0, 0);
    }
    object_attr_dynamiccolor_apply(x, attr);
}

// Returns 1 when it has dealt with the value and 0 when the caller still has to. An attribute that
// is already allocated counts as the latter.
t_atom_long object_attr_dynamiccolor_setsym_setup(void* x, void* attr, t_atom_long ac, atom* av)
{
    if (ac != 1 || !av || atom_gettype(av) != atomtype_symbol || !x || !attr)
        return 0;
    symbol* name = static_cast<t_attr*>(attr)->name;
    if (!object_attr_dynamiccolor_supported(x, name) || allocated_attr(x, name))
        return 0;
    // Allocation comes first, because apply makes the link only through an allocated copy.
    attr_alloc(x, name);
    object_attr_dynamiccolor_setter_override(x, name, ac, av);
    return 1;
}

}
