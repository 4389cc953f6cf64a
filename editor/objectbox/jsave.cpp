// What the object box adds to its entry of a saved patcher, and reads back from it once its
// object is made: a subpatcher's contents, the object's own entries, its saved and frozen
// attributes.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/jdefaults.h"
#include "kiv/jfileformat.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "objectbox/objectbox_internal.h"

namespace kiv::editor {
namespace {

symbol* saved_key()
{
    static symbol* const s = gensym("saved_object_attributes");
    return s;
}

symbol* frozen_key()
{
    static symbol* const s = gensym("frozen_object_attributes");
    return s;
}

t_dictionary* nested(t_dictionary* d, symbol* key)
{
    object* value = nullptr;
    if (!dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &value) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(value);
}

// Each attribute of the dictionary that the object has, set (and frozen when asked).
void apply(object* o, t_dictionary* values, bool freeze)
{
    static symbol* const s_parameter_enable = gensym("parameter_enable");
    static symbol* const s_dontsave = gensym("dontsave");
    long count = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(values, &count, &keys) != 0 || !keys)
        return;
    for (long i = 0; i < count; ++i) {
        symbol* name = keys[i];
        if (name == s_parameter_enable || !object_attr_get(o, name))
            continue;
        if (!freeze && object_attr_attr_getlong(o, name, s_dontsave))
            continue;
        dictionary_getattribute(values, name, name, o);
        if (freeze)
            object_attr_freeze(o, name, 1);
    }
    dictionary_freekeys(values, count, keys);
}

}  // namespace

bool is_subpatcher_word(symbol* word)
{
    return word && (std::strcmp(word->name, "p") == 0 || std::strcmp(word->name, "patcher") == 0);
}

void jnewobj_jsave(t_jnewobj* x, t_dictionary* d)
{
    object* o = x->box.b_firstin;
    if (!o || !d || o == reinterpret_cast<object*>(x))
        return;
    if (object_classname(o) == gensym("jpatcher")) {
        // An abstraction is saved as its text; its file holds the rest.
        const std::vector<atom> words = parse_text(x->text ? x->text->name : "");
        if (!words.empty() && atom_gettype(words.data()) == atomtype_symbol && is_subpatcher_word(atom_getsym(words.data())))
            jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher*>(o), d);
        return;
    }
    static symbol* const s_append = gensym("appendtodictionary");
    if (zgetfn(o, s_append))
        object_method(o, s_append, d);
    object_appendobjectattributes(o, d, gensym("save"), 0, saved_key());
    object_appendobjectattributes(o, d, gensym("frozen"), 1, frozen_key());
}

void read_object_attributes(object* o, t_dictionary* d)
{
    if (!o || !d)
        return;
    if (t_dictionary* saved = nested(d, saved_key()))
        apply(o, saved, false);
    if (t_dictionary* frozen = nested(d, frozen_key()))
        apply(o, frozen, true);
}

}  // namespace kiv::editor
