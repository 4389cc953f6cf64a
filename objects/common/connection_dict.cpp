/*
 * Describes the single open path of a routing box as dictionary entries and reads such a path
 * back. Writing adds the fixed matrix settings and at most one connection; reading looks at the
 * first connection alone and sets its outputs only when it answers entry.
 */
#include "common/connection_dict.h"

namespace kiv::objects {

void connections_write(t_dictionary* d, t_atom_long numins, t_atom_long numouts, bool open, t_atom_long in,
                       t_atom_long out)
{
    if (!d)
        return;
    dictionary_appendlong(d, gensym("numins"), numins);
    dictionary_appendlong(d, gensym("numouts"), numouts);
    dictionary_appendlong(d, gensym("exclusive"), 3);
    dictionary_appendlong(d, gensym("offset"), 1);
    dictionary_appendlong(d, gensym("enablegain"), 0);
    // A closed path adds no "connections" key, which connections_read reports as none.
    if (!open)
        return;
    t_dictionary* c = dictionary_new();
    dictionary_appendlong(c, gensym("in"), in);
    dictionary_appendlong(c, gensym("out"), out);
    dictionary_appendfloat(c, gensym("gain"), 1.0);
    atom a;
    atom_setobj(&a, c);
    dictionary_appendatoms(d, gensym("connections"), 1, &a);
}

ConnectionRead connections_read(t_dictionary* d, t_atom_long* in, t_atom_long* out, double* gain)
{
    long ac = 0;
    atom* av = nullptr;
    if (!d || dictionary_getatoms(d, gensym("connections"), &ac, &av) != 0 || ac < 1)
        return ConnectionRead::none;
    void* entry = atom_getobj(av);
    // The class name is asked only of an entry that has passed the null and object_isnogood
    // checks.
    if (!entry || object_isnogood(entry) || object_classname(entry) != gensym("dictionary"))
        return ConnectionRead::invalid;
    auto* c = static_cast<t_dictionary*>(entry);
    *in = 0;
    *out = 0;
    *gain = 1.0;
    dictionary_getlong(c, gensym("in"), in);
    dictionary_getlong(c, gensym("out"), out);
    dictionary_getfloat(c, gensym("gain"), gain);
    return ConnectionRead::entry;
}

}  // namespace kiv::objects
