// Reading and writing an object's dynamic-colour entries, and the values shown by the
// inspector.
#include <vector>

#include "dynamiccolors/dynamiccolor_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jcolor.h"
#include "kiv/jstyle.h"
#include "kiv/jstylefill.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace {

using namespace kiv::styles::dynamic;

// An inherited style attribute whose style colour the global style holds: its shown value.
void refresh_from_style(void* x, symbol* attr, Entry& e)
{
    // An entry that is switched on is left alone, as is an attribute with a value of its own; only
    // an inherited style colour is brought up to date.
    if (e.on || !object_attr_isstyleattr(x, attr) || !object_attr_getinherited(x, attr))
        return;
    symbol* stylename = object_attr_stylemapname(x, attr);
    t_style* g = style_getglobal();
    t_atom_long ac = 0;
    atom* av = nullptr;
    // This read only finds out whether the global style holds the colour. Its atoms are discarded,
    // and the colour is then taken from the object, where at least three atoms are needed.
    if (g && style_getvalueof(g, stylename ? stylename : attr, attr, nullptr, &ac, &av, nullptr) == 0 && av) {
        sysmem_freeptr(av);
        // Cleared so that the second read starts without a buffer and the free at the end does not
        // meet the first block again.
        av = nullptr;
        ac = 0;
        if (object_attr_getvalueof(x, attr, &ac, &av) == 0 && ac >= 3)
            atoms_to_jrgba(ac, av, &e.regular);
    }
    if (av)
        sysmem_freeptr(av);
}

void append_colour(std::vector<atom>& out, const t_jrgba& c)
{
    atom four[4];
    jrgba_to_atoms(&c, four);
    out.insert(out.end(), four, four + 4);
}

t_kiv_err give(const std::vector<atom>& out, t_atom_long* ac, atom** av)
{
    return kiv::styles::give_atoms(static_cast<long>(out.size()), out.data(), ac, av);
}

}  // namespace

extern "C" {

// Null when there is no entry.
symbol* object_attr_dynamiccolor_getname(void* x, symbol* attr)
{
    const Entry* e = getinfo(x, attr, false);
    return e ? e->name : nullptr;
}

t_kiv_err object_attr_dynamiccolor_setname(void* x, symbol* attr, symbol* name)
{
    Entry* e = getinfo(x, attr, true);
    if (!e || !name)
        return KIV_ERR_GENERIC;
    // The name goes through store_name rather than straight into the entry, unlike the on state
    // and the regular colour.
    store_name(x, attr, *e, name);
    return KIV_ERR_NONE;
}

t_atom_long object_attr_dynamiccolor_geton(void* x, symbol* attr)
{
    const Entry* e = getinfo(x, attr, false);
    return e && e->on ? 1 : 0;
}

t_kiv_err object_attr_dynamiccolor_seton(void* x, symbol* attr, t_atom_long on)
{
    Entry* e = getinfo(x, attr, true);
    if (!e)
        return KIV_ERR_GENERIC;
    // Turning on remembers whether the fill was a gradient, for when the regular colour returns.
    t_fillspec fs{};
    // Looks at the switch from off to on only, so turning it on again does not overwrite the
    // remembered type. It has to run before e->on changes, since it tests the former state.
    if (on && !e->on && object_attr_getfill(x, attr) && object_attr_getfillspec(x, attr, &fs) == 0)
        e->filltype = fs.type == 1 ? 1 : 0;
    e->on = on != 0;
    return KIV_ERR_NONE;
}

t_kiv_err object_attr_dynamiccolor_getregular(void* x, symbol* attr, t_atom_long* ac, atom** av)
{
    Entry* e = getinfo(x, attr, false);
    if (!e)
        return KIV_ERR_GENERIC;
    // Updates the entry itself, so an inherited colour is current before it is given out and stays
    // in the entry for later readers.
    refresh_from_style(x, attr, *e);
    std::vector<atom> out;
    append_colour(out, e->regular);
    return give(out, ac, av);
}

t_kiv_err object_attr_dynamiccolor_setregular(void* x, symbol* attr, t_atom_long ac, atom* av)
{
    Entry* e = getinfo(x, attr, true);
    // The colour is converted straight into the entry; if that fails, the inherited state below is
    // left as it was.
    if (!e || atoms_to_jrgba(ac, av, &e->regular) != 0)
        return KIV_ERR_GENERIC;
    // A colour set here ends inheritance. Otherwise refresh_from_style could replace it with the
    // style's colour on the next read.
    if (object_attr_getinherited(x, attr))
        object_attr_setinherited(x, attr, 0, 0);
    return KIV_ERR_NONE;
}

// Returns the stored colour as it is, without the refresh from the style that
// object_attr_dynamiccolor_getregular makes. No entry gives all zeros, alpha included.
t_jrgba object_attr_dynamiccolor_getregularrgba(void* x, symbol* attr)
{
    const Entry* e = getinfo(x, attr, false);
    return e ? e->regular : t_jrgba{0, 0, 0, 0};
}

t_kiv_err object_attr_dynamiccolor_setregularrgba(void* x, symbol* attr, const t_jrgba* color)
{
    atom av[4];
    if (!color)
        return KIV_ERR_GENERIC;
    jrgba_to_atoms(color, av);
    // Goes through the atom setter so that inheritance is ended in the same way.
    return object_attr_dynamiccolor_setregular(x, attr, 4, av);
}

symbol* dynamiccolor_colorname_to_humanname(symbol* id)
{
    const t_jcolor* c = jcolor_lookup(id);
    if (!c)
        return nullptr;
    // A known colour without a label is shown under its id; an unknown id has already given null.
    return c->label && c->label[0] ? gensym(c->label) : id;
}

symbol* dynamiccolor_humanname_to_colorname(symbol* label)
{
    const t_jcolor* c = jcolor_lookup_label(label);
    return c ? c->id : nullptr;
}

void dynamiccolor_rgba_from_colorname(t_jrgba* color, symbol* id)
{
    if (color)
        *color = colour_of(id);
}

// Null means either no entry or a name that is no known colour.
symbol* object_attr_dynamiccolor_gethumanname(void* x, symbol* attr)
{
    const Entry* e = getinfo(x, attr, false);
    return e ? dynamiccolor_colorname_to_humanname(e->name) : nullptr;
}

t_atom_long object_attr_dynamiccolor_equalsdefault(void* x, symbol* attr)
{
    if (!object_attr_dynamiccolor_supported(x, attr))
        return 0;
    symbol* def = default_name(x, attr);
    const Entry* e = def && def != syms().empty ? getinfo(x, attr, false) : nullptr;
    // Symbols are unique per name, so comparing pointers is enough. The right name with the entry
    // switched off does not count as the default.
    return e && e->on && e->name == def ? 1 : 0;
}

// Gives six atoms: the regular colour in 0 to 3, the default colour name in 4 and an on state of 1
// in 5. The colour is the entry's present one, not that of the default name.
t_kiv_err object_attr_dynamiccolor_getdefaultatoms(void* x, symbol* attr, t_atom_long* ac, atom** av)
{
    symbol* def = default_name(x, attr);
    if (!def || def == syms().empty)
        return KIV_ERR_GENERIC;
    std::vector<atom> out;
    append_colour(out, object_attr_dynamiccolor_getregularrgba(x, attr));
    out.resize(6);
    atom_setsym(&out[4], def);
    atom_setlong(&out[5], 1);
    return give(out, ac, av);
}

// The full answer has twelve atoms: the regular colour in 0 to 3, the colour name in 4, the on
// state in 5, the named colour in 6 to 9, its shown name in 10 and the fill type in 11, where -1
// means no entry. Callers can tell the short form by its length, at most five atoms.
t_kiv_err object_attr_dynamiccolor_getatomsforinspector(void* x, symbol* attr, t_atom_long* ac, atom** av)
{
    t_atom_long n = 0;
    atom* value = nullptr;
    std::vector<atom> out;
    // The short form has up to four atoms of the plain value. If dynamic colours are supported but
    // not yet allocated, a marker symbol follows, so a four-atom colour gives five atoms.
    if (!object_attr_dynamiccolor_supported(x, attr) || !allocated_attr(x, attr)) {
        if (object_attr_getvalueof(x, attr, &n, &value) == 0 && value)
            out.assign(value, value + (n < 4 ? n : 4));
        if (value)
            sysmem_freeptr(value);
        if (object_attr_dynamiccolor_supported(x, attr)) {
            out.emplace_back();
            atom_setsym(&out.back(), syms().dynamiccolor);
        }
        return give(out, ac, av);
    }
    const Entry* e = getinfo(x, attr, false);
    symbol* name = e ? e->name : syms().empty;
    append_colour(out, e ? e->regular : t_jrgba{0, 0, 0, 0});
    // Extends the four colour atoms to six; the next colour is appended at the end, so this has to
    // come before it to keep the positions right.
    out.resize(6);
    atom_setsym(&out[4], name);
    atom_setlong(&out[5], e && e->on ? 1 : 0);
    append_colour(out, colour_of(name));
    out.resize(12);
    atom_setsym(&out[10], dynamiccolor_colorname_to_humanname(name));
    atom_setlong(&out[11], e ? e->filltype : -1);
    return give(out, ac, av);
}

}
