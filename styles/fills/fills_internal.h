// Shared by the fill code: the object's fill table and the attribute lock held for a scope.
#pragma once

#include <vector>

#include "kiv/attr.h"
#include "kiv/hashtab.h"
#include "kiv/jstylefill.h"

namespace kiv::styles {

t_hashtab* inheritab_fills(void* x, bool create);

// The dictionary held in the object's fill table under name, or null.
t_dictionary* own_fill(void* x, symbol* name);
// The attribute's value read as one fill dictionary (the object's own or its style's), or null.
t_dictionary* shown_fill(void* x, symbol* name);
// The attribute names of the object's class in alphabetical order.
std::vector<symbol*> sorted_attrnames(void* x);
// The dictionary an atom holds, or null.
t_dictionary* atom_dictionary(const atom* a);

class AttrLock {
public:
    explicit AttrLock(void* x) : x_(x) { object_attr_lock(x_); }
    ~AttrLock() { object_attr_unlock(x_); }
    AttrLock(const AttrLock&) = delete;
    AttrLock& operator=(const AttrLock&) = delete;

private:
    void* x_;
};

}  // namespace kiv::styles
