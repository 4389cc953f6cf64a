// Dumping a style or a styled object's style values to the log.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

// Writes a readable listing of style values to the log for either a style or an ordinary object.
// style_dump prints a heading that fits the kind, then goes through the sorted style attribute
// names and hands each to the matching helper. Both helpers go by the OWN flag and print a value
// only where it is held, marking the rest as inherited.
std::string value_text(t_atom_long ac, const atom* av)
{
    std::string out;
    for (t_atom_long i = 0; i < ac; ++i) {
        if (i)
            out += ' ';
        out += atom_string(av + i);
    }
    return out;
}

// The whole sub-dictionary is dumped, so a multi style shows its entries for all classes. A flag
// without a stored dictionary is reported as inherited.
void dump_style_values(t_style* s, symbol* name)
{
    object* sub = nullptr;
    if ((inheritab_getflags(s, name) & INHERITAB_FLAG_OWN) && s->values &&
        dictionary_getdictionary(s->values, name, &sub) == 0 && sub) {
        cpost("%s: style value:\n", name->name);
        dictionary_dump(reinterpret_cast<t_dictionary*>(sub), 1, 1);
    } else {
        cpost(" %s: <inherited>\n", name->name);
    }
}

void dump_object_value(void* x, symbol* name)
{
    if (!(inheritab_getflags(x, name) & INHERITAB_FLAG_OWN)) {
        cpost(" %s: <inherited>\n", name->name);
        return;
    }
    // Zero and null offer the getter no room, so it provides the block that is released at the
    // end.
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) != 0)
        cpost(" %s: <undefined>\n", name->name);
    else
        cpost(" %s: %s\n", name->name, value_text(ac, av).c_str());
    sysmem_freeptr(av);
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

// A style is tested first because object_stylename would give its parent's name instead.
void style_dump(void* x)
{
    if (!x)
        return;
    t_style* s = as_style(x);
    if (s) {
        cpost("style object %s:\n", s->name->name);
        if (style_getparentname(s) != syms().empty)
            cpost(" parent style %s\n", style_getparentname(s)->name);
    } else if (symbol* named = object_stylename(x); named != syms().empty) {
        cpost("%s (style %s):\n", object_classname(x)->name, named->name);
        symbol* parent = object_attr_getsym(x, syms().parentstyle);
        if (parent && parent != syms().empty)
            cpost(" parent style %s\n", parent->name);
    } else {
        cpost("%s (no style in use):\n", object_classname(x)->name);
    }
    for (symbol* name : sorted_stylenames(x)) {
        if (s)
            dump_style_values(s, name);
        else
            dump_object_value(x, name);
    }
}

// Dumps the style the box names, not the box's own values; nothing is printed when it names none
// or the name is not found.
void box_dumpstyle(void* x)
{
    symbol* named = object_stylename(x);
    if (named == syms().empty)
        return;
    if (t_style* s = style_lookup(x, named))
        style_dump(s);
}

}  // extern "C"
