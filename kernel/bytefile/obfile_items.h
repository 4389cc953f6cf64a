// Reading and writing runs of fixed-width items (bytes, characters, integers, floats) in the
// object's byte order: every item in one call to the file handle.
#pragma once

#include <algorithm>
#include <cstring>

#include "bytefile/obfile_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::bytefile {

// Items are kept in the host's order (least significant byte first); "big" reverses them.
inline bool swaps(const t_obfile* x)
{
    return x->byteorder == gensym("big");
}

template <class T>
T reordered(T value, bool swap)
{
    if (swap) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        std::reverse(bytes, bytes + sizeof(T));
        std::memcpy(&value, bytes, sizeof(T));
    }
    return value;
}

// Writes one item per atom (item_of(atom) gives it) and answers the number of whole items
// written; 0 while closed or when memory runs out.
template <class T, class ItemOf>
t_kiv_err write_items(t_obfile* x, t_atom_long ac, const atom* av, atom* rv, ItemOf item_of)
{
    t_atom_long written = 0;
    if (x->fh && ac > 0 && av) {
        auto items = reinterpret_cast<T*>(sysmem_newptr(static_cast<t_ptr_uint>(ac) * sizeof(T)));
        if (items) {
            const bool swap = swaps(x);
            for (t_atom_long i = 0; i < ac; ++i)
                items[i] = reordered<T>(item_of(av + i), swap);
            t_ptr_int bytes = static_cast<t_ptr_int>(ac * static_cast<t_atom_long>(sizeof(T)));
            sysfile_write(x->fh, &bytes, items);
            written = bytes / static_cast<t_ptr_int>(sizeof(T));
            sysmem_freeptr(items);
        }
    }
    atom_setlong(rv, written);
    return 0;
}

// Reads up to the count (the first atom) of items, never past the end of the file, and
// answers the whole items read as a new atom array (set_atom(atom, item) fills each atom).
// No answer when no whole item was read.
template <class T, class SetAtom>
t_kiv_err read_items(t_obfile* x, t_atom_long ac, const atom* av, atom* rv, SetAtom set_atom)
{
    const t_atom_long count = ac > 0 && av ? obfile_atom_long(av) : 0;
    t_ptr_int bytes = obfile_readable(x, count, static_cast<t_ptr_int>(sizeof(T)));
    if (bytes <= 0)
        return 0;
    auto data = reinterpret_cast<unsigned char*>(sysmem_newptr(static_cast<t_ptr_uint>(bytes)));
    if (!data)
        return 0;
    sysfile_read(x->fh, &bytes, data);
    const t_ptr_int n = bytes > 0 ? bytes / static_cast<t_ptr_int>(sizeof(T)) : 0;
    atom* atoms = n ? reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(atom))) : nullptr;
    if (atoms) {
        const bool swap = swaps(x);
        for (t_ptr_int i = 0; i < n; ++i) {
            T item;
            std::memcpy(&item, data + i * static_cast<t_ptr_int>(sizeof(T)), sizeof(T));
            set_atom(atoms + i, reordered<T>(item, swap));
        }
        if (t_atomarray* array = atomarray_new(static_cast<long>(n), atoms))
            atom_setobj(rv, array);
        sysmem_freeptr(atoms);
    }
    sysmem_freeptr(data);
    return 0;
}

}  // namespace kiv::bytefile
