// Fill values of an object: read and set through the style chain, one entry at a time, and
// as a fillspec.
#include <string>

#include "fills/fills_internal.h"
#include "kiv/atom.h"
#include "kiv/jconvert.h"
#include "kiv/jstylecolors.h"
#include "kiv/jrgba.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles {

// Resolves an object's fill to a dictionary and changes it without touching the one a style owns.
// own_fill looks only in the object's table, while shown_fill asks the attribute and may get the
// style's fill; both return borrowed pointers, which is why callers that use the contents hold an
// AttrLock. Changes are made in place if the shown fill is the object's own; otherwise a clone is
// edited and handed to object_style_fill_setvalueof, which stores another clone and sets the own
// flag. Drawing code receives the result as a fillspec of plain numbers.
t_dictionary* atom_dictionary(const atom* a)
{
    if (!a || atom_gettype(a) != atomtype_object)
        return nullptr;
    void* o = atom_getobj(a);
    return o && !object_isnogood(o) && object_classname(o) == gensym("dictionary") ? static_cast<t_dictionary*>(o)
                                                                                   : nullptr;
}

t_dictionary* own_fill(void* x, symbol* name)
{
    // Passing false keeps a mere look from creating a table for an object that has no fills of its
    // own.
    t_hashtab* fills = inheritab_fills(x, false);
    void* d = nullptr;
    if (!fills || hashtab_lookup(fills, name, &d) != 0)
        return nullptr;
    return static_cast<t_dictionary*>(d);
}

t_dictionary* shown_fill(void* x, symbol* name)
{
    // Room for one atom is offered up front. Asking for one also keeps
    // object_style_fill_getvalueof off its four-number colour branch, so a dictionary comes back.
    atom one;
    atom* av = &one;
    t_atom_long ac = 1;
    if (object_attr_getvalueof(x, name, &ac, &av) != 0)
        return nullptr;
    t_dictionary* d = ac == 1 ? atom_dictionary(av) : nullptr;
    // If av no longer points at the local atom, an array was allocated for the answer and is freed
    // here. The dictionary itself is not freed, as it is only borrowed.
    if (av != &one)
        sysmem_freeptr(av);
    return d;
}

// The saved box entry being made into a box, when it holds the entry key.
bool making_box_with(symbol* key)
{
    void* bound = gensym("#D")->binding;
    // The binding is an untyped pointer, so it must prove to be a live dictionary before the cast.
    if (!bound || object_isnogood(bound) || object_classname(bound) != gensym("dictionary"))
        return false;
    return dictionary_hasentry(static_cast<t_dictionary*>(bound), key) != 0;
}

// The reverse of base_name: "bgfillcolor" gives "bgfillcolor_dictionary", the key under which a
// saved box may hold the whole fill.
symbol* companion_name(symbol* name)
{
    return gensym((std::string(name->name) + "_dictionary").c_str());
}

namespace {

// The table gets a clone and the caller still owns d; object_style_setfillattribute relies on this
// when it frees its working copy.
void store_copy(void* x, symbol* name, t_dictionary* d)
{
    if (t_hashtab* fills = inheritab_fills(x, true))
        hashtab_store(fills, name, dictionary_clone(d));
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

// The caller owns the result, until it is stored in a fill table.
t_dictionary* fill_newdefaultgradient(void)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    // The element colour at the top, the object background below.
    atom c[4];
    const double* element = stylecolor_lookup(gensym("elementcolor"))->rgba;
    const double* background = stylecolor_lookup(gensym("bgcolor"))->rgba;
    dictionary_appendsym(d, gensym("type"), gensym("gradient"));
    for (int i = 0; i < 4; ++i)
        atom_setfloat(c + i, element[i]);
    dictionary_appendatoms(d, gensym("color1"), 4, c);
    for (int i = 0; i < 4; ++i)
        atom_setfloat(c + i, background[i]);
    dictionary_appendatoms(d, gensym("color2"), 4, c);
    // The atoms still hold the background colour, so a switch to a solid fill starts from the same
    // colour as "color2".
    dictionary_appendatoms(d, gensym("color"), 4, c);
    dictionary_appendfloat(d, gensym("angle"), 270);
    dictionary_appendfloat(d, gensym("proportion"), 0.39);
    return d;
}

t_kiv_err object_style_fill_getvalueof(void* obj, symbol* name, t_atom_long* ac, atom** av)
{
    t_dictionary* d = obj && name ? own_fill(obj, name) : nullptr;
    if (!d || !ac || !av) {
        cpost("no fill dictionary\n");
        return -1;
    }
    // A caller that brings a buffer of exactly four atoms wants a colour, and the "color" entry is
    // copied into it. Any other request gets the dictionary as one object atom.
    if (*ac == 4 && *av) {
        long n = 0;
        atom* color = nullptr;
        if (dictionary_getatoms(d, gensym("color"), &n, &color) == 0)
            for (long i = 0; i < n && i < 4; ++i)
                (*av)[i] = color[i];
        return 0;
    }
    atom one;
    atom_setobj(&one, d);
    return give_atoms(1, &one, ac, av);
}

// Accepts a fill as a pair of atoms ending in a registered dictionary's name, as one dictionary
// object, or as the numbers of a solid colour. Dictionaries are cloned, so the sender keeps its
// own.
void object_style_fill_setvalueof(void* obj, symbol* name, t_atom_long ac, atom* av)
{
    if (!obj || !name || ac <= 0 || !av)
        return;
    inheritab_setflag(obj, name, INHERITAB_FLAG_OWN, 1, 1);
    AttrLock lock(obj);
    if (ac == 2 && atom_gettype(av + 1) == atomtype_symbol) {
        auto* d = static_cast<t_dictionary*>(object_findregistered(gensym("dictionary"), atom_getsym(av + 1)));
        if (d && !object_isnogood(d) && object_classname(d) == gensym("dictionary"))
            store_copy(obj, name, d);
        return;
    }
    if (ac == 1 && atom_gettype(av) == atomtype_object) {
        if (t_dictionary* d = atom_dictionary(av))
            store_copy(obj, name, d);
        return;
    }
    // A solid colour; a modern file's saved fill dictionary wins over it.
    if (making_box_with(companion_name(name)) && jpatcher_dictionary_modernui(nullptr))
        return;
    // An object without its own fill starts from the default gradient, not from its style's fill.
    // Only "type" and "color" are then changed, so the gradient entries remain for a later switch
    // back.
    t_dictionary* d = own_fill(obj, name);
    if (!d) {
        d = fill_newdefaultgradient();
        t_hashtab* fills = inheritab_fills(obj, true);
        if (!d || !fills) {
            if (d)
                object_free(d);
            return;
        }
        // The table holds the new dictionary from here on, so it is not freed, and the two appends
        // below edit the stored fill.
        hashtab_store(fills, name, d);
    }
    dictionary_appendsym(d, gensym("type"), gensym("color"));
    dictionary_appendatoms(d, gensym("color"), static_cast<long>(ac), av);
}

// Missing arguments or an empty value return 0 with nothing changed; an object atom, or an
// attribute that shows no fill, returns -1.
t_kiv_err object_style_setfillattribute(void* obj, symbol* name, symbol* key, t_atom_long argc, atom* argv)
{
    if (!obj || !name || !key || argc <= 0 || !argv)
        return 0;
    // Entries are numbers and symbols: an object belongs to whoever sent it and would be
    // left dangling (or freed twice) once stored in the fill.
    for (t_atom_long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == atomtype_object)
            return -1;
    AttrLock lock(obj);
    t_dictionary* shown = shown_fill(obj, name);
    if (!shown)
        return -1;
    // An inherited fill belongs to its style: the object changes a copy.
    const bool own = (inheritab_getflags(obj, name) & INHERITAB_FLAG_OWN) && shown == own_fill(obj, name);
    t_dictionary* work = own ? shown : dictionary_clone(shown);
    if (!work)
        return -1;
    if (argc > 1) {
        dictionary_appendatoms(work, key, static_cast<long>(argc), argv);
    } else {
        switch (atom_gettype(argv)) {
        case atomtype_symbol:
            dictionary_appendsym(work, key, atom_getsym(argv));
            break;
        case atomtype_long:
            dictionary_appendlong(work, key, atom_getlong(argv));
            break;
        case atomtype_float:
            dictionary_appendfloat(work, key, atom_getfloat(argv));
            break;
        // An atom of any other type adds no entry.
        default:
            break;
        }
    }
    if (!own) {
        atom one;
        atom_setobj(&one, work);
        // Sent as one object atom, the copy takes the dictionary branch, which sets the own flag
        // and stores a clone. The working copy is therefore freed straight after.
        object_style_fill_setvalueof(obj, name, 1, &one);
        object_free(work);
    }
    return 0;
}

// Reads the "fill" mark set by class_attr_setfill; an unknown attribute or one without the mark
// counts as 0.
t_atom_long object_attr_getfill(void* obj, symbol* name)
{
    void* attr = obj && name ? object_attr_get(obj, name) : nullptr;
    return attr && object_attr_get(attr, gensym("fill")) ? object_attr_getlong(attr, gensym("fill")) : 0;
}

t_kiv_err object_attr_getfillspec(void* obj, symbol* name, t_fillspec* fs)
{
    if (!obj || !name || !fs)
        return -1;
    // The dictionary is borrowed, so it is read under the lock. The fillspec holds no pointer into
    // it that this function keeps, and the caller goes on with the copied values.
    AttrLock lock(obj);
    t_dictionary* d = shown_fill(obj, name);
    if (!d)
        return -1;
    fillspec_fromdictionary(d, fs);
    return 0;
}

t_kiv_err object_attr_getfillcolor_atposition(void* obj, const char* name, t_jrgba* color, double position)
{
    t_fillspec fs{};
    if (!name || !color || object_attr_getfillspec(obj, gensym(name), &fs) != 0)
        return -1;
    fillspec_getfillcolor_atposition(&fs, color, position);
    return 0;
}

}  // extern "C"
