// Object boxes: whether a box is one, and whether it understands a selector.
#include <cmath>
#include <cstdlib>

#include "kiv/atom.h"
#include "kiv/classfind.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

extern "C" {

KIV_EXPORT long isnewex(object* box)
{
    static symbol* const newobj = gensym("newobj");
    // Compares symbol pointers, not text; a null box is simply not an object box.
    return box && object_classname(box) == newobj;
}

KIV_EXPORT long newex_knows(object* box, symbol* selector)
{
    if (!isnewex(box))
        return 0;
    atom arg;
    atom answer;
    atom_setsym(&arg, selector);
    // Preset to 0, so a method that succeeds without writing an answer counts as no.
    atom_setlong(&answer, 0);
    if (object_method_typed(box, gensym("understands"), 1, &arg, &answer) != 0)
        return 0;
    bool knows = false;
    switch (atom_gettype(&answer)) {
    case atomtype_long:
        knows = atom_getlong(&answer) != 0;
        break;
    case atomtype_float:
        // Only the whole part counts: 0.5 becomes 0 and means no, -1.5 becomes -1 and means yes.
        knows = std::trunc(atom_getfloat(&answer)) != 0;
        break;
    case atomtype_symbol: {
        symbol* s = atom_getsym(&answer);
        char* end = nullptr;
        const long long n = std::strtoll(s->name, &end, 10);
        // No digits were read. Trailing text is accepted, so "12abc" gives 12 and means yes.
        if (end == s->name) {
            object_warn(nullptr, "%s: bad number", s->name);
            break;
        }
        knows = n != 0;
        break;
    }
    default:
        break;
    }
    return knows ? -1 : 0;
}

}  // extern "C"
