// "transform_changedattrs": the box's text rewritten so that the object's changed attributes,
// and those typed in the text, are written as attribute arguments.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/jdefaults.h"
#include "kiv/jtextfield.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "objectbox/objectbox_internal.h"

namespace kiv::editor {
namespace {

// Turns an object box's typed text and the present state of its object into a new box dictionary
// with the attributes spelled out. The attribute arguments of the text are parsed into a
// dictionary first; the object's attributes are then laid over it, and the result is printed after
// the part of the text before the first "@". That one dictionary carries the data through all
// steps, so typed attributes must be in it before the object's are collected. The enable method
// decides whether the command is offered for a box.
constexpr std::size_t kLongestText = 2048;
// Compared with the start of the box text; a match turns on the special handling of bounds and
// rotation in collect.
const char* const kGraphicsPrefix = "zyt.gl.";

// Changed from its default. Stands in for the attribute tools' own record of changes.
bool attr_dirty(object* o, symbol* name)
{
    // An attribute without a default has nothing to differ from, so it does not count as changed.
    return object_attr_hasdefault(o, name) && !object_isdefaultattribute(o, name);
}

bool single_empty_symbol(t_atom_long ac, const atom* av)
{
    return ac == 1 && atom_gettype(av) == atomtype_symbol && !*atom_getsym(av)->name;
}

// The value of the attribute stored in d under its name; false when it has none to write.
bool store_value(object* o, symbol* name, t_dictionary* d)
{
    // The null pointer asks the attribute for memory of its own, which this function then frees on
    // each way out.
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(o, name, &ac, &av) != 0 || ac <= 0 || !av) {
        if (av)
            sysmem_freeptr(av);
        return false;
    }
    // An empty value is not written, not even the one typed before it; a typed one is replaced
    // where it stands.
    const bool stored = !single_empty_symbol(ac, av);
    if (stored)
        dictionary_appendatoms(d, name, static_cast<long>(ac), av);
    else
        dictionary_deleteentry(d, name);
    sysmem_freeptr(av);
    return stored;
}

// The three rotations of a 3D drawing object are written as "rotatexyz" alone.
void fold_rotation(object* o, t_dictionary* d)
{
    static symbol* const s_rotatexyz = gensym("rotatexyz");
    dictionary_deleteentry(d, gensym("rotate"));
    dictionary_deleteentry(d, gensym("quat"));
    if (dictionary_hasentry(d, s_rotatexyz))
        store_value(o, s_rotatexyz, d);
}

void collect(object* o, bool graphics, t_dictionary* d)
{
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (object_attr_getnames(o, &count, &names) != 0 || !names)
        return;
    // Folding waits until the loop is done: "rotate" or "quat" removed halfway could be stored
    // again by a later name.
    bool rotation = false;
    for (t_atom_long i = 0; i < count; ++i) {
        symbol* name = names[i];
        if (!object_attr_usercanset(o, name) || object_attr_attr_getlong(o, name, gensym("invisible")))
            continue;
        // Skipped before the lookup below, so these two are not added from the object, while one
        // typed in the text keeps its typed value.
        if (graphics && (name == gensym("boundcalc") || name == gensym("bounds")))
            continue;
        // One reason is enough to write an attribute: it was typed, it differs from its default,
        // or it is frozen.
        if (!dictionary_hasentry(d, name) && !attr_dirty(o, name) && !object_attr_frozen(o, name))
            continue;
        if (store_value(o, name, d) && graphics)
            rotation = rotation || name == gensym("rotate") || name == gensym("rotatexyz") || name == gensym("quat");
    }
    sysmem_freeptr(names);
    if (rotation)
        fold_rotation(o, d);
}

std::string rewritten_text(const char* text, t_dictionary* d)
{
    // The text is cut to 2047 bytes before the "@" is looked for; the attributes added afterwards
    // are not limited. With "foo 1 @a 2" and a now 3, "foo 1 " is kept and " @a 3" is appended.
    std::string out(text, std::min(std::strlen(text), kLongestText - 1));
    if (const std::size_t at = out.find('@'); at != std::string::npos)
        out.resize(at);
    long count = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys) != 0 || !keys)
        return out;
    for (long i = 0; i < count; ++i) {
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, keys[i], &ac, &av) == 0)
            out += std::string(" @") + keys[i]->name + " " + atoms_text(ac, av);
    }
    dictionary_freekeys(d, count, keys);
    return out;
}

void* transform_changedattrs(t_jnewobj* x, symbol*, void** out)
{
    if (!out)
        return nullptr;
    *out = nullptr;
    object* o = x->box.b_firstin;
    const char* text = x->box.b_textfield ? textfield_getptr(x->box.b_textfield) : nullptr;
    // A box whose b_firstin is the box itself holds no separate object, so there are no attributes
    // to collect.
    if (!o || o == reinterpret_cast<object*>(x) || !text)
        return nullptr;
    long ac = 0;
    atom* av = nullptr;
    atom_setparse(&ac, &av, text);
    t_dictionary* typed = dictionary_new();
    if (!typed) {
        sysmem_freeptr(av);
        return nullptr;
    }
    if (av) {
        // The offset is the number of atoms before the first attribute argument. For "foo 1 @a 2"
        // it is 2 of 4, so the last two atoms are read into the dictionary; without attributes it
        // equals ac and nothing is read.
        const long offset = attr_args_offset(static_cast<short>(std::min<long>(ac, 32767)), av);
        if (offset < ac)
            attr_args_dictionary(typed, static_cast<short>(std::min<long>(ac - offset, 32767)), av + offset);
        sysmem_freeptr(av);
    }
    collect(o, std::strncmp(text, kGraphicsPrefix, std::strlen(kGraphicsPrefix)) == 0, typed);
    const std::string rewritten = rewritten_text(text, typed);
    object_free(typed);
    t_dictionary* made = dictionary_new();
    if (!made)
        return nullptr;
    dictionary_appendsym(made, gensym("kivclass"), gensym("newobj"));
    dictionary_appendstring(made, gensym("text"), rewritten.c_str());
    *out = made;
    // The same dictionary goes out through the return value and *out, and is not freed here: it
    // now belongs to the caller.
    return made;
}

void transform_changedattrs_enable(t_jnewobj* x, symbol*, t_atom_long* enabled)
{
    if (!enabled)
        return;
    // A box without a patcher counts as enabled; only the "wusk" namespace turns the command off.
    t_jpatcher* p = patcher_of(x);
    *enabled = p && p->classnamespace == gensym("wusk") ? 0 : 1;
}

}  // namespace

void add_standard_transforms(kivclass* c)
{
    using kiv::objects::as_method;
    // The enable method is given by name, so that name must match the one registered below.
    class_addtransform(c, as_method(&transform_changedattrs), "transform_changedattrs", "transform_changedattrs_enable",
                       "Changed Attributes to Arguments", nullptr);
    class_addmethod(c, as_method(&transform_changedattrs_enable), "transform_changedattrs_enable", atomtype_cant, 0);
}

}  // namespace kiv::editor
