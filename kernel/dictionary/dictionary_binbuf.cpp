// Dictionary: storing the atoms of a message buffer.
#include "dictionary/dictionary_internal.h"
#include "kiv/binbuf.h"
#include "kiv/sysmem.h"

// Copies a message buffer's atoms into a temporary array and appends them under one key; a null or
// empty buffer gives -1.
t_kiv_err dictionary_appendbinbuf(t_dictionary* d, symbol* key, binbuf* b)
{
    const long count = b ? binbuf_countatoms(b) : 0;
    if (count <= 0)
        return -1;
    auto atoms = reinterpret_cast<atom*>(sysmem_newptrclear(static_cast<t_ptr_uint>(count) * sizeof(atom)));
    if (!atoms)
        return -1;
    long index = 0;
    long word = 0;
    long n = 0;
    // Reading may stop before count, so n, the number of atoms actually read, is what gets
    // appended.
    while (n < count && binbuf_getatom(b, &index, &word, &atoms[n]) == 0)
        ++n;
    const t_kiv_err err = dictionary_appendatoms_flags(d, key, n, atoms, 0);
    sysmem_freeptr(atoms);
    return err;
}
