// Colours, rectangles and points as atom lists and dictionary entries.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jconvert.h"

namespace {

// Stores colours, rectangles and points in dictionaries as lists of floats and reads them back.
// Writing goes through append_doubles for all three. Rectangles and points are read by
// get_doubles, which insists on enough values, whereas colours are read through atomstojrgba,
// which fills in what is missing. The raw struct copies depend on the sizes asserted here.
static_assert(sizeof(t_jrgba) == 4 * sizeof(double) && sizeof(t_rect) == 4 * sizeof(double) &&
              sizeof(t_pt) == 2 * sizeof(double));

t_kiv_err append_doubles(t_dictionary* d, symbol* key, const void* from, long n)
{
    if (!d || !key || !from)
        return -1;
    // Four slots bound n, which is 4 or 2 in the calls below.
    double values[4];
    std::memcpy(values, from, sizeof(double) * n);
    atom av[4];
    for (long i = 0; i < n; ++i)
        atom_setfloat(av + i, values[i]);
    return dictionary_appendatoms(d, key, n, av);
}

// Reads the first n values of the entry; -1 (nothing written) when it holds fewer.
t_kiv_err get_doubles(t_dictionary* d, symbol* key, void* out, long n)
{
    if (!d || !key || !out)
        return -1;
    long ac = 0;
    atom* av = nullptr;
    const t_kiv_err err = dictionary_getatoms(d, key, &ac, &av);
    if (err != 0)
        return err;
    // Extra values are accepted: an entry of six read as a rectangle gives its first four.
    if (ac < n || !av)
        return -1;
    double values[4];
    for (long i = 0; i < n; ++i)
        values[i] = atom_getfloat(av + i);
    std::memcpy(out, values, sizeof(double) * n);
    return 0;
}

}  // namespace

extern "C" {

void jrgbatoatoms(const t_jrgba* c, atom* av)
{
    // The caller provides room for four atoms, in the order atomstojrgba reads them.
    if (!c || !av)
        return;
    atom_setfloat(av, c->red);
    atom_setfloat(av + 1, c->green);
    atom_setfloat(av + 2, c->blue);
    atom_setfloat(av + 3, c->alpha);
}

void atomstojrgba(t_atom_long ac, const atom* av, t_jrgba* c)
{
    if (!c)
        return;
    // Missing channels keep these defaults, opaque black: the list 0.2 0.4 gives 0.2, 0.4, 0, 1. A
    // null list gives the defaults alone.
    double channels[4] = {0, 0, 0, 1};
    for (t_atom_long i = 0; i < ac && i < 4 && av; ++i)
        channels[i] = atom_getfloat(av + i);
    *c = t_jrgba{channels[0], channels[1], channels[2], channels[3]};
}

t_kiv_err dictionary_appendjrgba(t_dictionary* d, symbol* key, const t_jrgba* c)
{
    return append_doubles(d, key, c, 4);
}

t_kiv_err dictionary_getdefjrgba(t_dictionary* d, symbol* key, t_jrgba* c, const t_jrgba* def)
{
    if (!c)
        return -1;
    long ac = 0;
    atom* av = nullptr;
    const t_kiv_err err = dictionary_getatoms(d, key, &ac, &av);
    // The error is returned even when the default has been copied, so a nonzero result can still
    // come with a usable colour. Without a default, the colour is left untouched.
    if (err != 0) {
        if (def)
            *c = *def;
        return err;
    }
    atomstojrgba(ac, av, c);
    return 0;
}

t_kiv_err dictionary_appendtrect(t_dictionary* d, symbol* key, const t_rect* r)
{
    return append_doubles(d, key, r, 4);
}

t_kiv_err dictionary_gettrect(t_dictionary* d, symbol* key, t_rect* r)
{
    return get_doubles(d, key, r, 4);
}

t_kiv_err dictionary_appendtpt(t_dictionary* d, symbol* key, const t_pt* p)
{
    return append_doubles(d, key, p, 2);
}

t_kiv_err dictionary_gettpt(t_dictionary* d, symbol* key, t_pt* p)
{
    return get_doubles(d, key, p, 2);
}

}
