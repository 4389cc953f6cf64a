// The theme section "styledefaults": the global style's colours and fill.
#include <string>

#include "fills/fills_internal.h"
#include "kiv/atom.h"
#include "kiv/jcolor.h"
#include "kiv/jrgba.h"
#include "kiv/jstylecolors.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

// The global style's fill dictionary, or null.
t_dictionary* global_fill()
{
    // A one-atom buffer is offered. If the call points av at other memory, that is freed below,
    // but only after the dictionary pointer has been read from it.
    atom one;
    atom* av = &one;
    t_atom_long ac = 1;
    symbol* fill = gensym("bgfillcolor");
    if (style_getvalueof(style_getglobal(), fill, fill, nullptr, &ac, &av, nullptr) != 0)
        return nullptr;
    t_dictionary* d = ac == 1 ? atom_dictionary(av) : nullptr;
    if (av != &one)
        sysmem_freeptr(av);
    // The caller must not free the result; it is still the global style's dictionary.
    return d;
}

// The entry's atoms when all of them are numbers (a colour); else none. Other atoms (a nested
// dictionary) belong to the section and must not outlive it in the global style.
bool colour_atoms(t_dictionary* d, symbol* key, long* n, atom** av)
{
    if (dictionary_getatoms(d, key, n, av) != 0 || *n <= 0 || !*av)
        return false;
    // One atom of another type rejects the whole entry, so 1 0 0 followed by a symbol counts as no
    // colour.
    for (long i = 0; i < *n; ++i)
        if (atom_gettype(*av + i) != atomtype_long && atom_gettype(*av + i) != atomtype_float)
            return false;
    return true;
}

// A missing or unusable source still writes the target key, with no atoms.
void copy_atoms(t_dictionary* from, const char* key, t_dictionary* to, const char* tokey)
{
    long n = 0;
    atom* av = nullptr;
    if (!colour_atoms(from, gensym(key), &n, &av))
        n = 0;
    dictionary_appendatoms(to, gensym(tokey), n, n ? av : nullptr);
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

void style_defaultcolors_appendtodictionary(t_dictionary* d)
{
    t_style* global = style_getglobal();
    if (!d || !global)
        return;
    long count = 0;
    const t_stylecolor* table = stylecolor_table(&count);
    // Writes all table rows, "lightcolor" and "darkcolor" included, although reading the section
    // back skips those two.
    for (long i = 0; i < count; ++i)
        dictionary_appendattribute(d, gensym(table[i].name), gensym(table[i].name), reinterpret_cast<object*>(global));
    // Held until the function returns, so it covers both fetching the global style's fill and
    // writing it out.
    AttrLock lock(global);
    fill_appendtodictionary(global_fill(), gensym("bgfillcolor"), d);
}

void style_defaultcolors_fromdictionary(t_dictionary* d)
{
    t_style* global = style_getglobal();
    if (!d || !global)
        return;
    long count = 0;
    const t_stylecolor* table = stylecolor_table(&count);
    // Entries that are absent or not numeric are skipped, so the global style keeps the value it
    // had for them.
    for (long i = 0; i < count; ++i) {
        const std::string name = table[i].name;
        long n = 0;
        atom* av = nullptr;
        if (name == "lightcolor" || name == "darkcolor" || !colour_atoms(d, gensym(name.c_str()), &n, &av))
            continue;
        style_setvalueof(global, gensym(name.c_str()), syms().dflt, n, av);
        // The same colour is passed twice below, under a prefixed name: "bgcolor" is announced as
        // "theme_bgcolor".
        t_jrgba c{0, 0, 0, 1};
        atoms_to_jrgba(n, av, &c);
        jcolor_newnotify(gensym(("theme_" + name).c_str()), &c, &c, 1, table[i].label, "Kiv Theme Colors",
                         "essential");
    }
    // The fill is rebuilt from flat keys of the section, with a fallback for type, angle and
    // proportion, so it is set even when the section has none of them.
    t_dictionary* fill = dictionary_new();
    if (!fill)
        return;
    symbol* type = nullptr;
    if (dictionary_getsym(d, gensym("bgfillcolor_type"), &type) != 0 || !type)
        type = gensym("gradient");
    dictionary_appendsym(fill, gensym("type"), type);
    copy_atoms(d, "bgfillcolor_color1", fill, "color1");
    copy_atoms(d, "bgfillcolor_color2", fill, "color2");
    // The second gradient colour also serves as the plain "color"; the section is not asked for a
    // separate one.
    copy_atoms(d, "bgfillcolor_color2", fill, "color");
    double angle = 270, proportion = 0.39;
    dictionary_getdeffloat(d, gensym("bgfillcolor_angle"), &angle, 270);
    dictionary_getdeffloat(d, gensym("bgfillcolor_proportion"), &proportion, 0.39);
    dictionary_appendfloat(fill, gensym("angle"), angle);
    dictionary_appendfloat(fill, gensym("proportion"), proportion);
    atom one;
    atom_setobj(&one, fill);
    style_setvalueof(global, gensym("bgfillcolor"), syms().dflt, 1, &one);
    // The dictionary was made by this function, so it is released here once the global style has
    // been given its value.
    object_free(fill);
}

}  // extern "C"
