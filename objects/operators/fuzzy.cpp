// The "fuzzy" attribute shared by the float comparisons and select.
#include "operators/fuzzy.h"

namespace kiv::objects {

// Checks the new setting before writing either output, keeping the atom as given beside the number
// the comparisons use: 0.01 gives a tolerance of 0.01, the symbol "epsilon" gives 0.000001.
t_kiv_err fuzzy_set(atom* value, double* epsilon, long argc, const atom* argv)
{
    if (argc < 1 || !argv)
        return -1;
    const atom& a = argv[0];
    if (a.a_type == atomtype_long || a.a_type == atomtype_float) {
        *value = a;
        *epsilon = atom_getfloat(&a);
        return 0;
    }
    static symbol* const s_epsilon = gensym("epsilon");
    if (a.a_type != atomtype_symbol || a.a_w.w_sym != s_epsilon)
        return -1;
    *value = a;
    *epsilon = 0.000001;
    return 0;
}

void fuzzy_addattr(kivclass* c, method setter, std::size_t offset)
{
    // The offset locates the stored atom in the object; the setter must update the tolerance as
    // well.
    class_addattr(c, attr_offset_new("fuzzy", gensym("atom"), 0, nullptr, setter, static_cast<t_atom_long>(offset)));
    class_attr_addattr_parse(c, "fuzzy", "default", gensym("atom"), 0, "0.");
    class_attr_addattr_format(c, "fuzzy", "label", gensym("symbol"), 0, "s",
                              gensym("Fuzzy floating-point comparison epsilon"));
}

}  // namespace kiv::objects
