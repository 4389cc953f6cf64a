// The box entry of the patcher dictionary.
#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jboxsave.h"
#include "kiv/jconvert.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

// Fills the dictionary that describes one box in a saved patcher. A non-empty "realclass"
// attribute takes the place of the box's own class name, the optional texts and names are written
// only when set, and the presentation rectangle only when the box is in the presentation. The
// box's attributes follow, and a class with a "jsave" method adds its own data last.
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
    jbox_appendattributes(b, d);
    if (zgetfn(reinterpret_cast<object*>(b), gensym("jsave")))
        object_method(b, gensym("jsave"), d);
}
