// A box made in a patcher that has arguments (an abstraction): "#1"-style references in the
// box dictionary's entries become the arguments, and what they were is kept for saving.
#include "boxargs/boxargs_internal.h"

#include <initializer_list>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher {
namespace {

// The box's attribute of that name saves the unsubstituted atoms, and is known to have been
// frozen by substitution rather than by the user.
void freeze_unsubstituted(t_jbox* b, symbol* name, long ac, atom* av)
{
    static symbol* const s_frozen = gensym("frozen");
    static symbol* const s_autofrozen = gensym("autofrozen");
    static symbol* const s_freezevalue = gensym("freezevalue");
    if (!object_attr_get(b, name) || object_attr_enforcelocal(b, name) != 0)
        return;
    atom one;
    atom_setlong(&one, 1);
    for (symbol* attrattr : {s_frozen, s_autofrozen}) {
        if (object_attr_attr_get(b, name, attrattr))
            object_attr_attr_setvalueof(b, name, attrattr, 1, &one);
        else
            object_attr_addattr_atoms(b, name, attrattr, gensym("char"), 0, 1, &one);
    }
    if (object_attr_attr_get(b, name, s_freezevalue))
        object_attr_attr_setvalueof(b, name, s_freezevalue, ac, av);
    else
        object_attr_addattr_atoms(b, name, s_freezevalue, gensym("atom"), 0, ac, av);
}

}  // namespace

void jbox_substitute_arguments(t_jbox* b, t_jpatcher* p, t_dictionary* d, bool skip_text)
{
    static symbol* const s_arguments = gensym("arguments");
    static symbol* const s_replaced = gensym("replaced_args");
    static symbol* const s_text = gensym("text");
    static symbol* const s_p = gensym("#P");
    if (!b || !p || !d)
        return;
    t_atom_long argc = 0;
    atom* argv = nullptr;
    if (!object_attr_get(p, s_arguments) || object_attr_getvalueof(p, s_arguments, &argc, &argv) != 0 || argc < 1) {
        sysmem_freeptr(argv);
        return;
    }
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    t_dictionary* replaced = nullptr;
    for (long i = 0; i < count; ++i) {
        symbol* key = keys[i];
        if (key == s_p || key == s_replaced || (skip_text && key == s_text))
            continue;
        long oldac = 0;
        atom* oldav = nullptr;
        if (!dictionary_replaceargs(d, key, static_cast<long>(argc), argv, '#', 0, &oldac, &oldav))
            continue;
        if (!replaced) {
            replaced = dictionary_new();
            dictionary_appenddictionary(d, s_replaced, reinterpret_cast<object*>(replaced));
        }
        dictionary_appendatoms(replaced, key, oldac, oldav);
        freeze_unsubstituted(b, key, oldac, oldav);
        sysmem_freeptr(oldav);
    }
    if (keys)
        dictionary_freekeys(d, count, keys);
    sysmem_freeptr(argv);
}

}  // namespace kiv::patcher
