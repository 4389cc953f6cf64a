// What the object box adds to its entry of a saved patcher, and reads back from it once its
// object is made: a subpatcher's contents, the object's own entries, its saved and frozen
// attributes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/binbuf.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/jdefaults.h"
#include "kiv/jfileformat.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "classes/dispatch_internal.h"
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

symbol* attr_attrs_key()
{
    static symbol* const s = gensym("saved_attribute_attributes");
    return s;
}

symbol* box_attr_attrs_key()
{
    static symbol* const s = gensym("saved_newobj_attribute_attributes");
    return s;
}

// The atoms of the binbuf, as stored under "save" and "save2".
std::vector<atom> binbuf_atoms(binbuf* b)
{
    std::vector<atom> out;
    long index = 0;
    long word = 0;
    atom a;
    while (binbuf_getatom(b, &index, &word, &a) == 0)
        out.push_back(a);
    return out;
}

// The messages the object writes into a binbuf with the method, stored under the key.
void save_messages(object* o, t_dictionary* d, const char* method, symbol* key)
{
    binbuf* b = binbuf_new();
    if (!b)
        return;
    object_method(o, gensym(method), b);
    const std::vector<atom> av = binbuf_atoms(b);
    if (!av.empty())
        dictionary_appendatoms(d, key, static_cast<long>(av.size()), const_cast<atom*>(av.data()));
    object_free(b);
}

// Evaluates the messages stored under the key; the result of the last one.
void* eval_messages(t_dictionary* d, symbol* key, void* receiver)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != 0 || ac <= 0)
        return nullptr;
    binbuf* b = binbuf_new();
    if (!b)
        return nullptr;
    binbuf_insert(b, nullptr, static_cast<short>(std::min<long>(ac, 32767)), av);
    void* result = binbuf_eval(b, 0, nullptr, receiver);
    object_free(b);
    return result;
}

// The box's own saved attribute-attributes, written by the box layer under the object's key,
// move to the box's key.
void move_box_attr_attrs(t_dictionary* d)
{
    object* box_attrs = nullptr;
    if (dictionary_getdictionary(d, attr_attrs_key(), &box_attrs) != 0 || !box_attrs)
        return;
    dictionary_chuckentry(d, attr_attrs_key());
    dictionary_appenddictionary(d, box_attr_attrs_key(), box_attrs);
}

}  // namespace

bool is_subpatcher_word(symbol* word)
{
    return word && (std::strcmp(word->name, "p") == 0 || std::strcmp(word->name, "patcher") == 0);
}

void keep_placeholder_entries(t_jnewobj* x, t_dictionary* d)
{
    if (!d || x->kept)
        return;
    x->kept = dictionary_clone(d);
    if (!x->kept)
        return;
    // Set for the time the box is made, and folded into its text.
    for (const char* made : {"#P", "replaced_args"})
        dictionary_chuckentry(x->kept, gensym(made));
}

void write_kept_entries(t_jnewobj* x, t_dictionary* d)
{
    static symbol* const s_patcher = gensym("patcher");
    long count = 0;
    symbol** keys = nullptr;
    if (!x->kept || !d || dictionary_getkeys_ordered(x->kept, &count, &keys) != 0 || !keys)
        return;
    // The box's own attributes and entries are the box's to write; "patcher" names the box's
    // patcher as an attribute, but in the entries it is the placeholder's own.
    std::vector<symbol*> missing;
    for (long i = 0; i < count; ++i) {
        symbol* key = keys[i];
        if (dictionary_hasentry(d, key) || key == box_attr_attrs_key() || (key != s_patcher && object_attr_get(x, key)))
            continue;
        missing.push_back(key);
    }
    dictionary_freekeys(x->kept, count, keys);
    if (missing.empty())
        return;
    missing.push_back(nullptr);
    dictionary_copyentries(x->kept, d, missing.data());
}

void jnewobj_jsave(t_jnewobj* x, t_dictionary* d)
{
    object* o = x->box.b_firstin;
    if (!o || !d || o == reinterpret_cast<object*>(x))
        return;
    move_box_attr_attrs(d);
    if (object_classname(o) == gensym("jpatcher")) {
        // An abstraction is saved as its text; its file holds the rest.
        const std::vector<atom> words = parse_text(x->text ? x->text->name : "");
        if (!words.empty() && atom_gettype(words.data()) == atomtype_symbol && is_subpatcher_word(atom_getsym(words.data())))
            jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher*>(o), d);
        return;
    }
    if (zgetfn(o, gensym("save")))
        save_messages(o, d, "save", gensym("save"));
    if (zgetfn(o, gensym("save2")))
        save_messages(o, d, "save2", gensym("save2"));
    static symbol* const s_append = gensym("appendtodictionary");
    if (zgetfn(o, s_append))
        object_method(o, s_append, d);
    object_appendobjectattributes(o, d, gensym("save"), 0, saved_key());
    object_appendobjectattributes(o, d, gensym("frozen"), 1, frozen_key());
    object_append_saved_attr_attributes(o, d);
    write_kept_entries(x, d);
}

object* saved_object(t_jnewobj*, t_jpatcher*, t_dictionary* d)
{
    if (!d || !dictionary_hasentry(d, gensym("save")))
        return nullptr;
    kiv::objects::dispatch_set_newest_object(nullptr);
    eval_messages(d, gensym("save"), nullptr);
    return static_cast<object*>(kiv::objects::dispatch_newest_object());
}

void read_saved_messages(object* o, t_dictionary* d)
{
    if (d && dictionary_hasentry(d, gensym("save2")))
        eval_messages(d, gensym("save2"), o);
}

namespace {

// Switches the object (else the box) into parameter mode when its saved attributes say so.
void read_parameter_enable(object* box, object* o, t_dictionary* d)
{
    static symbol* const s_parameter_enable = gensym("parameter_enable");
    if (!o || !d)
        return;
    bool on = false;
    t_atom_long v = 0;
    for (symbol* key : {saved_key(), frozen_key()})
        if (t_dictionary* values = nested(d, key); values && dictionary_getlong(values, s_parameter_enable, &v) == 0 && v)
            on = true;
    if (on)
        object_attr_setlong(object_attr_get(o, s_parameter_enable) ? o : box, s_parameter_enable, 1);
}

// Saved attribute-attributes of attributes the object gets only in parameter mode ("valueof"
// carries the parameter's settings) wait in the object's extension, where switching parameter
// mode on takes them. True when they were parked.
bool park_parameter_settings(object* o, t_dictionary* d)
{
    static symbol* const s_valueof = gensym("valueof");
    t_dictionary* saved = nested(d, attr_attrs_key());
    void* held = nullptr;
    if (!saved || !dictionary_hasentry(saved, s_valueof) || object_attr_get(o, s_valueof) ||
        (object_obex_lookup(o, attr_attrs_key(), &held) == 0 && held))
        return false;
    t_dictionary* parked = dictionary_clone(saved);
    if (parked && object_obex_store(o, attr_attrs_key(), reinterpret_cast<object*>(parked)) == 0)
        return true;
    object_free(parked);
    return false;
}

void read_saved_attr_attributes(t_jnewobj* x, object* o, t_dictionary* d)
{
    if (!d)
        return;
    if (o != reinterpret_cast<object*>(x))
        object_process_saved_attr_attributes(o, d);
    object* box_attrs = nullptr;
    if (dictionary_getdictionary(d, box_attr_attrs_key(), &box_attrs) != 0 || !box_attrs)
        return;
    t_dictionary* holder = dictionary_new();
    t_dictionary* clone = dictionary_clone(reinterpret_cast<t_dictionary*>(box_attrs));
    if (holder && clone) {
        dictionary_appenddictionary(holder, attr_attrs_key(), reinterpret_cast<object*>(clone));
        clone = nullptr;
        object_process_saved_attr_attributes(x, holder);
    }
    object_free(clone);
    object_free(holder);
}

}  // namespace

void read_attr_attributes(t_jnewobj* x, object* o, t_dictionary* d)
{
    read_saved_attr_attributes(x, o, d);
    const bool parked = o != reinterpret_cast<object*>(x) && d && park_parameter_settings(o, d);
    // Parameter mode comes last, once the other saved attributes are set.
    read_parameter_enable(&x->box.b_ob, o, d);
    if (parked)
        drop_parked_parameter_settings(o);
}

void drop_parked_parameter_settings(object* o)
{
    void* cached = nullptr;
    if (!o || object_obex_lookup(o, attr_attrs_key(), &cached) != 0 || !cached)
        return;
    object_obex_chuck(o, attr_attrs_key());
    object_free(cached);
}

void drop_cached_attr_attributes(t_jnewobj* x)
{
    drop_parked_parameter_settings(&x->box.b_ob);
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
