// Whether an attribute holds its default value.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/jdefaults.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"

namespace {

// Decides whether an attribute is at its default by asking the sources in order: the inheritance
// hook, the same hook for the attribute's "stylealias", the comparison hook for a "defaultname",
// and last the plain "default" value. The first source that applies settles the answer.
bool inherited(void* x, symbol* name)
{
    auto hook = jpatcher_hooks()->attr_isinherited;
    return hook && name && *name->name && hook(x, name) != 0;
}

// The current value equals the "default" attribute-attribute, atom by atom.
bool equals_default(void* x, symbol* name)
{
    long dc = 0;
    atom* dv = nullptr;
    t_atom_long vc = 0;
    atom* vv = nullptr;
    // A missing or empty default counts as different, and so does another length: a default of
    // four atoms never equals a value of three. The length test also keeps the loop inside both
    // arrays.
    bool same = object_attr_attr_getvalueof(x, name, gensym("default"), &dc, &dv) == 0 && dc > 0 &&
                object_attr_getvalueof(x, name, &vc, &vv) == 0 && vc == dc;
    for (long i = 0; same && i < dc; ++i)
        same = atom_equal(dv + i, vv + i) != 0;
    // Both arrays are released here because the chain above may stop after the first was filled.
    if (dv)
        sysmem_freeptr(dv);
    if (vv)
        sysmem_freeptr(vv);
    return same;
}

}  // namespace

extern "C" t_atom_long object_isdefaultattribute(void* x, symbol* name)
{
    if (!x || !name || !object_attr_get(x, name))
        return 0;
    if (inherited(x, name))
        return 1;
    if (object_attr_attr_get(x, name, gensym("stylealias")) &&
        inherited(x, object_attr_attr_getsym(x, name, gensym("stylealias"))))
        return 1;
    // A named default decides alone: without the comparison hook the answer is 0, and "default" is
    // not looked at.
    if (object_attr_attr_get(x, name, gensym("defaultname"))) {
        auto compare = jpatcher_hooks()->defaults_comparevalue;
        return compare ? (compare(x, name) != 0 ? 1 : 0) : 0;
    }
    return equals_default(x, name) ? 1 : 0;
}
