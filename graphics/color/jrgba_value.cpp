// The small value functions of t_jrgba: set, copy, compare and conversion to and from atoms.
#include "kiv/atom.h"
#include "kiv/jrgba.h"

extern "C" {

void jrgba_set(t_jrgba* color, double red, double green, double blue, double alpha)
{
    if (color)
        *color = t_jrgba{red, green, blue, alpha};
}

void jrgba_copy(t_jrgba* dst, const t_jrgba* src)
{
    if (dst && src)
        *dst = *src;
}

// Equality, not order: 1 when all four channels match exactly, with no tolerance, else 0. A null
// on either side gives 0, even when both are null.
t_atom_long jrgba_compare(const t_jrgba* a, const t_jrgba* b)
{
    if (!a || !b)
        return 0;
    return a->red == b->red && a->green == b->green && a->blue == b->blue && a->alpha == b->alpha;
}

// The caller provides room for four atoms.
void jrgba_to_atoms(const t_jrgba* color, atom* atoms)
{
    if (!color || !atoms)
        return;
    atom_setfloat(atoms, color->red);
    atom_setfloat(atoms + 1, color->green);
    atom_setfloat(atoms + 2, color->blue);
    atom_setfloat(atoms + 3, color->alpha);
}

// Three atoms are enough, alpha then being 1, and those past the fourth are ignored. On an error
// the colour keeps its old value.
t_kiv_err atoms_to_jrgba(t_atom_long argc, const atom* argv, t_jrgba* color)
{
    if (argc < 3 || !argv || !color)
        return KIV_ERR_GENERIC;
    *color = t_jrgba{atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                     argc > 3 ? atom_getfloat(argv + 3) : 1.0};
    return KIV_ERR_NONE;
}

}
