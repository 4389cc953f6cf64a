// The named colours a case adds to the colour table, taken out again: the table lives as long
// as the program, and a case may look for an id being absent.
#pragma once

#include <set>

#include "colors/jcolor_internal.h"
#include "kiv/jcolor.h"
#include "kiv/sysmem.h"

namespace kiv::test {

class AddedColours {
public:
    // Notes the ids the table holds now.
    void note() { before_ = ids(); }
    // Takes every id added since out of the table (and its label out of the label table).
    void remove()
    {
        for (symbol* id : ids()) {
            if (before_.count(id))
                continue;
            t_jcolor* c = jcolor_lookup(id);
            if (c && c->label && jcolor_lookup_label(gensym(c->label)) == c)
                hashtab_chuckkey(kiv::styles::label_table(), gensym(c->label));
            hashtab_delete(kiv::styles::id_table(), id);
        }
    }

private:
    static std::set<symbol*> ids()
    {
        t_atom_long n = 0;
        symbol** all = nullptr;
        jcolor_getnames(&n, &all);
        std::set<symbol*> out(all, all + n);
        if (all)
            sysmem_freeptr(all);
        return out;
    }
    std::set<symbol*> before_;
};

}  // namespace kiv::test
