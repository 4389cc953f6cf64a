// The object box's colours and text justification beyond the common box attributes: saved when
// they differ from their defaults, read back from the box dictionary.
#include <cstddef>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"
#include "objectbox/objectbox_internal.h"

namespace kiv::editor {
namespace {

const char* const kRead[] = {"bgcolor", "textcolor", "textjustification"};

void add_colour(kivclass* c, const char* name, std::size_t offset, const char* fallback)
{
    if (void* attr = attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<t_atom_long>(offset)))
        class_addattr(c, attr);
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "default", gensym("float64"), 0, fallback);
}

}  // namespace

void add_style_attributes(kivclass* c)
{
    add_colour(c, "bgcolor", offsetof(t_jnewobj, bgcolor), "1. 1. 1. 1.");
    add_colour(c, "textcolor", offsetof(t_jnewobj, textcolor), "0. 0. 0. 1.");
    // The common box attributes start at these values.
    class_attr_addattr_parse(c, "color", "default", gensym("float64"), 0, "1. 1. 1. 1.");
    class_attr_addattr_parse(c, "textjustification", "default", gensym("long"), 0, "0");
}

void read_style_attributes(t_jnewobj* x, t_dictionary* d)
{
    if (!d)
        return;
    static const std::vector<symbol*> names = [] {
        std::vector<symbol*> v;
        for (const char* name : kRead)
            v.push_back(gensym(name));
        return v;
    }();
    for (symbol* name : names) {
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, name, &ac, &av) == 0 && ac > 0)
            object_attr_setvalueof(x, name, ac, av);
    }
}

}  // namespace kiv::editor
