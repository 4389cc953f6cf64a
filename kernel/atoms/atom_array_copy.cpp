// Typed array copies between atom lists and plain C arrays.
#include "kiv/atom.h"
#include "kiv/atomformat.h"

namespace {

// Converts min(ac, count) elements with fn(i) when both arrays are present.
template <class Fn>
void copy_overlap(long ac, const void* av, long count, const void* vals, Fn fn)
{
    // Skipping the copy does not change what the caller returns: set_result and get_result look at
    // the counts alone.
    if (!av || !vals || ac <= 0 || count <= 0)
        return;
    // With ac 3 and count 5, three elements are converted. A setter then returns -1, since two
    // values found no atom, while a getter returns 0, since every atom was read.
    const long n = ac < count ? ac : count;
    for (long i = 0; i < n; ++i)
        fn(i);
}

// Setters: some values found no atom.
t_kiv_err set_result(long ac, long count)
{
    return count > ac ? -1 : 0;
}

// Getters: some atoms were not read.
t_kiv_err get_result(long ac, long count)
{
    return count < ac ? -1 : 0;
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err atom_setchar_array(long ac, atom* av, long count, const unsigned char* vals)
{
    // The source is unsigned, so a byte of 200 becomes the long 200 and not a negative number.
    copy_overlap(ac, av, count, vals, [&](long i) { atom_setlong(av + i, vals[i]); });
    return set_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_getchar_array(long ac, const atom* av, long count, unsigned char* vals)
{
    // The mask keeps the low eight bits, so values wrap instead of clamping: 300 is stored as 44
    // and -1 as 255. Use atom_getcharfix where clamping is wanted.
    copy_overlap(ac, av, count, vals,
                 [&](long i) { vals[i] = static_cast<unsigned char>(atom_getlong(av + i) & 0xff); });
    return get_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_setlong_array(long ac, atom* av, long count, const t_atom_long* vals)
{
    copy_overlap(ac, av, count, vals, [&](long i) { atom_setlong(av + i, vals[i]); });
    return set_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_getlong_array(long ac, const atom* av, long count, t_atom_long* vals)
{
    // Goes through atom_getlong, so floats are converted and symbols are parsed as numbers, with a
    // warning for each one that has none.
    copy_overlap(ac, av, count, vals, [&](long i) { vals[i] = atom_getlong(av + i); });
    return get_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_setfloat_array(long ac, atom* av, long count, const float* vals)
{
    copy_overlap(ac, av, count, vals, [&](long i) { atom_setfloat(av + i, static_cast<double>(vals[i])); });
    return set_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_getfloat_array(long ac, const atom* av, long count, float* vals)
{
    // Narrowing to float can round the value; atom_getdouble_array keeps the full precision.
    copy_overlap(ac, av, count, vals, [&](long i) { vals[i] = static_cast<float>(atom_getfloat(av + i)); });
    return get_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_setdouble_array(long ac, atom* av, long count, const double* vals)
{
    copy_overlap(ac, av, count, vals, [&](long i) { atom_setfloat(av + i, vals[i]); });
    return set_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_getdouble_array(long ac, const atom* av, long count, double* vals)
{
    copy_overlap(ac, av, count, vals, [&](long i) { vals[i] = atom_getfloat(av + i); });
    return get_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_setsym_array(long ac, atom* av, long count, symbol* const* vals)
{
    // Pointers are stored as they come, including null; the atom getters read a null symbol as
    // empty text or as ps_.
    copy_overlap(ac, av, count, vals, [&](long i) { atom_setsym(av + i, vals[i]); });
    return set_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_getsym_array(long ac, const atom* av, long count, symbol** vals)
{
    // An atom that holds neither a symbol nor a string object yields ps_, so its slot is still
    // written and positions stay aligned.
    copy_overlap(ac, av, count, vals, [&](long i) { vals[i] = atom_getsym(av + i); });
    return get_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_setobj_array(long ac, atom* av, long count, void* const* vals)
{
    // Only the pointers are copied, so this call takes no reference and frees nothing that the
    // atoms held before.
    copy_overlap(ac, av, count, vals, [&](long i) { atom_setobj(av + i, vals[i]); });
    return set_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_getobj_array(long ac, const atom* av, long count, void** vals)
{
    copy_overlap(ac, av, count, vals, [&](long i) {
        // Objects are not converted from other types: a long or symbol atom writes null into its
        // slot.
        vals[i] = av[i].a_type == atomtype_object ? av[i].a_w.w_obj : nullptr;
    });
    return get_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_setatom_array(long ac, atom* av, long count, const atom* vals)
{
    // Whole atoms are assigned, type and value together, so an object atom and its copy share one
    // object. Elements are copied in ascending order; for overlapping ranges use atom_copy, which
    // moves them as a block.
    copy_overlap(ac, av, count, vals, [&](long i) { av[i] = vals[i]; });
    return set_result(ac, count);
}

KIV_EXPORT t_kiv_err atom_getatom_array(long ac, const atom* av, long count, atom* vals)
{
    // Atoms beyond count are left unread and reported by -1; slots in vals beyond ac keep their
    // old contents.
    copy_overlap(ac, av, count, vals, [&](long i) { vals[i] = av[i]; });
    return get_result(ac, count);
}

}  // extern "C"
