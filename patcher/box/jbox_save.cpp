// The box entry of the patcher dictionary.
#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jconvert.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher {
namespace {

// Saved attributes written here, in the order of the class's common attributes.
const char* const kSaved[] = {"patching_rect", "hidden", "fontname", "fontface", "fontsize", "color",
                              "id", "background", "ignoreclick", "presentation", "textjustification",
                              "numinlets", "numoutlets", "outlettype"};

void append_attr(t_jbox* b, t_dictionary* d, const char* name)
{
    symbol* s = gensym(name);
    if (!object_attr_get(b, s))
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(b, s, &ac, &av) != 0)
        return;
    // Flags at their default of 0 are left out.
    const bool zero_flag = ac == 1 && atom_gettype(av) == atomtype_long && atom_getlong(av) == 0 &&
                           (s == gensym("hidden") || s == gensym("background") || s == gensym("ignoreclick") ||
                            s == gensym("presentation"));
    if (!zero_flag)
        dictionary_appendatoms(d, s, static_cast<long>(ac), av);
    if (av)
        sysmem_freeptr(av);
}

}  // namespace
}  // namespace kiv::patcher

extern "C" void jbox_appendtodictionary(t_jbox* b, struct _dictionary* d)
{
    using namespace kiv::patcher;
    if (!b || !d)
        return;
    symbol* realclass = object_attr_get(b, gensym("realclass")) ? object_attr_getsym(b, gensym("realclass")) : nullptr;
    dictionary_appendsym(d, gensym("kivclass"), realclass && realclass->name[0] ? realclass : object_classname(b));
    if (b->b_hint)
        dictionary_appendstring(d, gensym("hint"), b->b_hint);
    if (b->b_annotation)
        dictionary_appendstring(d, gensym("annotation"), b->b_annotation);
    if (b->b_name && b->b_name->name[0])
        dictionary_appendsym(d, gensym("varname"), b->b_name);
    if (b->b_prototypename && b->b_prototypename->name[0])
        dictionary_appendsym(d, gensym("prototypename"), b->b_prototypename);
    if (b->b_presentation)
        dictionary_appendtrect(d, gensym("presentation_rect"), &b->b_presentation_rect);
    for (const char* name : kSaved)
        append_attr(b, d, name);
    if (zgetfn(reinterpret_cast<object*>(b), gensym("jsave")))
        object_method(b, gensym("jsave"), d);
}
