// Boxes and cords as kernel atom lists, and the cords that enter or leave a box.
#pragma once

#include <vector>

#include "kiv/atom.h"
#include "kiv/jmarks.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {

inline std::vector<atom> object_atoms(const std::vector<object*>& objects)
{
    std::vector<atom> atoms(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        atom_setobj(&atoms[i], objects[i]);
    return atoms;
}

// The cords that end at the box's inlets (incoming) or start at its outlets, in cord order.
inline std::vector<object*> box_cords(t_jpatcher* p, object* box, bool incoming)
{
    atom a;
    atom_setobj(&a, box);
    t_atom_long n = 0;
    atom* lines = nullptr;
    const t_kiv_err err = incoming ? jpatcher_getinletlines(p, 1, &a, &n, &lines) : jpatcher_getoutletlines(p, 1, &a, &n, &lines);
    std::vector<object*> out;
    if (err == 0 && lines) {
        for (t_atom_long i = 0; i < n; ++i)
            out.push_back(static_cast<object*>(atom_getobj(lines + i)));
        sysmem_freeptr(lines);
    }
    return out;
}

}  // namespace kiv::patcherview
