// Colours, rectangles, points and sizes read from and written to attributes of any object.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jconvert.h"
#include "kiv/sysmem.h"

namespace {

// Moves colours, rectangles, points and sizes between plain structs and an object's attributes, as
// lists of doubles. The typed functions only choose the count, 4 or 2, and go through get_doubles
// or set_doubles, which copy the struct as one raw run of doubles; these assertions guard that
// copy. jrgba_attr_set touches no attribute and fills a colour straight from atoms.
static_assert(sizeof(t_jrgba) == 4 * sizeof(double) && sizeof(t_rect) == 4 * sizeof(double) &&
              sizeof(t_pt) == 2 * sizeof(double));

// Reads exactly n values of the attribute as doubles; -1 when the value has another length.
t_kiv_err get_doubles(void* x, symbol* name, void* out, t_atom_long n)
{
    if (!x || !name || !out)
        return -1;
    t_atom_long ac = 0;
    atom* av = nullptr;
    t_kiv_err err = object_attr_getvalueof(x, name, &ac, &av);
    if (err == 0 && ac != n)
        err = -1;
    // The caller's struct is written only once the length has matched, so a failed read leaves it
    // as it was.
    if (err == 0) {
        double values[4];
        for (t_atom_long i = 0; i < n; ++i)
            values[i] = atom_getfloat(av + i);
        std::memcpy(out, values, sizeof(double) * n);
    }
    // Runs on the failure path too: a list of the wrong length has still been handed over and must
    // be freed.
    if (av)
        sysmem_freeptr(av);
    return err;
}

t_kiv_err set_doubles(void* x, symbol* name, const void* from, t_atom_long n)
{
    if (!x || !name || !from)
        return -1;
    // Room for four values, so n may not exceed 4.
    double values[4];
    std::memcpy(values, from, sizeof(double) * n);
    atom av[4];
    for (t_atom_long i = 0; i < n; ++i)
        atom_setfloat(av + i, values[i]);
    return object_attr_setvalueof(x, name, n, av);
}

}  // namespace

extern "C" {

t_kiv_err object_attr_getcolor(void* x, symbol* name, t_jrgba* out)
{
    return get_doubles(x, name, out, 4);
}

t_kiv_err object_attr_setcolor(void* x, symbol* name, const t_jrgba* c)
{
    return set_doubles(x, name, c, 4);
}

t_kiv_err object_attr_get_rect(void* x, symbol* name, t_rect* out)
{
    return get_doubles(x, name, out, 4);
}

t_kiv_err object_attr_set_rect(void* x, symbol* name, const t_rect* r)
{
    return set_doubles(x, name, r, 4);
}

t_kiv_err object_attr_getpt(void* x, symbol* name, t_pt* out)
{
    return get_doubles(x, name, out, 2);
}

t_kiv_err object_attr_setpt(void* x, symbol* name, const t_pt* p)
{
    return set_doubles(x, name, p, 2);
}

t_kiv_err object_attr_getsize(void* x, symbol* name, t_size* out)
{
    // A size travels as a point, as the same two doubles.
    return object_attr_getpt(x, name, out);
}

t_kiv_err object_attr_setsize(void* x, symbol* name, const t_size* s)
{
    return object_attr_setpt(x, name, s);
}

void object_attr_set_xywh(void* x, symbol* name, double x0, double y0, double w, double h)
{
    const t_rect r{x0, y0, w, h};
    // The result of the write is dropped; a null object or name does nothing.
    if (x && name)
        object_attr_set_rect(x, name, &r);
}

t_kiv_err jrgba_attr_set(t_jrgba* c, t_atom_long ac, const atom* av)
{
    // Fewer than four atoms are refused with the colour unchanged, while atoms past the fourth are
    // ignored.
    if (!c || ac < 4 || !av)
        return -1;
    *c = t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    return 0;
}

}
