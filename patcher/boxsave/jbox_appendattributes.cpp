// Writing a box's attributes: a class pass, an instance pass into "instance_attributes", a
// placeholder pass, then the frozen names, "valueof" and the saved attribute-attributes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jboxsave.h"
#include "kiv/jdefaults.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher {
namespace {

// jbox_appendattributes makes a Writer holding the box, the imprint setting and the frozen names
// found so far, and hands it to write for each name in each pass. The pass picks which
// attribute-attribute makes a name a candidate; write then stores it frozen, skips it as a
// default, or stores its plain value. The class and instance passes must finish before the frozen
// list is written, since they fill it. jbox_isdefaultattribute can also be called by itself and
// counts a font equal to the patcher's as a default.
enum class Pass { Class, Instance, Placeholder };

// The common box attributes go first, in this order; the class's own follow by name.
const char* const kCommonOrder[] = {"patching_rect", "hidden", "fontname", "fontface", "fontsize",
                                    "color", "id", "background", "ignoreclick", "presentation",
                                    "textjustification", "numinlets", "numoutlets", "outlettype"};

std::vector<symbol*> class_pass_order(t_jbox* b)
{
    t_atom_long count = 0;
    symbol** names = nullptr;
    std::vector<symbol*> rest;
    // The names are copied into the vector so that the array can be freed at once, whether or not
    // the call succeeded.
    if (class_attr_getnames(object_class(b), &count, &names) == 0 && names)
        rest.assign(names, names + count);
    if (names)
        sysmem_freeptr(names);
    std::vector<symbol*> out;
    for (const char* name : kCommonOrder) {
        auto at = std::find(rest.begin(), rest.end(), gensym(name));
        // Moving a found name out of rest keeps it from being written twice; a common name the
        // class lacks is passed over.
        if (at != rest.end()) {
            out.push_back(*at);
            rest.erase(at);
        }
    }
    // Sorting makes the written order independent of the order in which class_attr_getnames
    // returns the names.
    std::sort(rest.begin(), rest.end(), [](symbol* x, symbol* y) { return std::strcmp(x->name, y->name) < 0; });
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

struct Writer {
    t_jbox* box;
    bool imprint;
    std::vector<symbol*> frozen_names;
};

t_atom_long attr_attr(t_jbox* b, symbol* name, const char* attrattr)
{
    return object_attr_attr_getlong(b, name, gensym(attrattr));
}

void write(Writer& w, t_dictionary* d, symbol* name, Pass pass)
{
    t_jbox* b = w.box;
    // Placeholders are never treated as frozen, so they take the plain path and do not enter the
    // frozen list.
    const bool frozen = pass != Pass::Placeholder && attr_attr(b, name, "frozen");
    const bool autofrozen = pass != Pass::Placeholder && attr_attr(b, name, "autofrozen");
    // Being frozen is enough in the class pass: an attribute whose "save" is 0 is still written
    // when frozen.
    const bool candidate = pass == Pass::Class      ? (attr_attr(b, name, "save") == 1 || frozen)
                           : pass == Pass::Instance ? attr_attr(b, name, "instanceattr") != 0
                                                    : attr_attr(b, name, "bogus") == 1;
    if (!candidate)
        return;
    auto o = reinterpret_cast<object*>(b);
    // This comes before the default test, so a frozen attribute is written even at its default
    // value. An autofrozen one is written the same way, but its name stays out of the list.
    if (frozen) {
        dictionary_appendattribute_frozen(d, name, name, 1, o);
        if (!autofrozen)
            w.frozen_names.push_back(name);
        return;
    }
    // With imprint set, values equal to the default are written too.
    if (!w.imprint && jbox_isdefaultattribute(b, name))
        return;
    dictionary_appendattribute(d, name, name, o);
}

std::vector<symbol*> names_of(t_hashtab* table)
{
    t_atom_long count = 0;
    symbol** keys = nullptr;
    std::vector<symbol*> out;
    if (table && hashtab_getkeys(table, &count, &keys) == 0 && keys)
        out.assign(keys, keys + count);
    if (keys)
        sysmem_freeptr(keys);
    return out;
}

// The attributes added to this box at run time (and its own copies of class attributes).
t_hashtab* runtime_attributes(t_jbox* b)
{
    void* table = nullptr;
    return object_obex_lookup(b, gensym("attributes"), &table) == 0 ? static_cast<t_hashtab*>(table) : nullptr;
}

void instance_pass(Writer& w, t_dictionary* d, const std::vector<symbol*>& runtime)
{
    bool any = false;
    // Looking first keeps an empty "instance_attributes" out of the entry of a box that has none.
    for (symbol* name : runtime)
        any = any || attr_attr(w.box, name, "instanceattr") != 0;
    if (!any)
        return;
    t_dictionary* instance = dictionary_new();
    if (!instance)
        return;
    dictionary_readonly(instance, 1);
    // The nested dictionary is added to d before it is filled; the writes below go on using the
    // same object.
    dictionary_appenddictionary(d, gensym("instance_attributes"), reinterpret_cast<object*>(instance));
    for (symbol* name : runtime)
        write(w, instance, name, Pass::Instance);
}

// A box's font that equals its patcher's is the font it takes from the patcher.
bool patcher_font(t_jbox* b, symbol* name)
{
    t_jpatcher* p = patcher_of(b);
    if (!p || !name)
        return false;
    // Only equality is tested: a box set to size 12 by hand in a patcher of size 12 counts as
    // following the patcher, so the size is left out unless it is frozen or imprint is on.
    if (name == gensym("fontname"))
        return b->b_fontname == p->fontname;
    if (name == gensym("fontsize"))
        return b->b_fontsize == p->fontsize;
    if (name == gensym("fontface"))
        return b->b_fontface == p->fontface;
    return false;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_atom_long jbox_isdefaultattribute(t_jbox* b, symbol* name)
{
    auto follows_default = jpatcher_hooks()->dynamiccolor_equalsdefault;
    // Any one of the three tests is enough, and the hook is optional.
    return kiv::patcher::patcher_font(b, name) || object_isdefaultattribute(b, name) ||
                   (follows_default && follows_default(b, name))
               ? 1
               : 0;
}

void jbox_appendattributes(t_jbox* b, struct _dictionary* d)
{
    using namespace kiv::patcher;
    if (!b || !d)
        return;
    t_jpatcher* p = patcher_of(b);
    Writer w{b, p && object_attr_getchar(p, gensym("imprint")) != 0, {}};
    for (symbol* name : class_pass_order(b))
        write(w, d, name, Pass::Class);
    const std::vector<symbol*> runtime = names_of(runtime_attributes(b));
    instance_pass(w, d, runtime);
    if (b->b_bogus)
        for (symbol* name : runtime)
            write(w, d, name, Pass::Placeholder);
    if (!w.frozen_names.empty()) {
        std::vector<atom> av(w.frozen_names.size());
        for (size_t i = 0; i < av.size(); ++i)
            atom_setsym(&av[i], w.frozen_names[i]);
        dictionary_appendatoms(d, gensym("frozen_box_attributes"), static_cast<long>(av.size()), av.data());
    }
    symbol* s_valueof = gensym("valueof");
    // The value bypasses write, so it is neither tested against a default nor added to the frozen
    // names.
    if (object_attr_get(b, s_valueof) && attr_attr(b, s_valueof, "save") == 1)
        dictionary_appendattribute_frozen(d, s_valueof, s_valueof, 0, reinterpret_cast<object*>(b));
    object_append_saved_attr_attributes(b, d);
}

}
