// The object-info record "obc_objectinfo": one row of an object list, and what a drag out of it
// carries.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "classes/method_call.h"
#include "docs/objdata.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jdrag.h"
#include "kiv/symbol.h"

namespace kiv::app::docs {
namespace {

using kiv::objects::as_method;

kivclass* s_objectinfo_class = nullptr;
// The payload text of the last drag of a record: the shared drag record's address.
char s_objectinfo_drag_text[64] = "";

void* objectinfo_new(symbol*, t_atom_long, atom*)
{
    auto* x = static_cast<t_objectinfo*>(object_alloc(s_objectinfo_class));
    if (!x)
        return nullptr;
    x->name = gensym("");
    x->kind = gensym("object");
    return x;
}

void objectinfo_getname(t_objectinfo* x, symbol** out)
{
    if (out)
        *out = x->name ? x->name : gensym("");
}

// Copies the name into the caller's buffer of the given size, cut to fit.
void objectinfo_refpagename(t_objectinfo* x, char* buffer, t_atom_long size)
{
    if (!buffer || size <= 0)
        return;
    const char* name = x->name ? x->name->name : "";
    const size_t n = std::min(std::strlen(name), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name, n);
    buffer[n] = 0;
}

// The shared drag record keeps its sources unowned: a drag that holds this record ends with it.
void objectinfo_free(t_objectinfo* x)
{
    t_jdrag* drag = jdrag_fromstring(s_objectinfo_drag_text);
    for (t_atom_long i = 0, n = jdrag_itemcount(drag); i < n; ++i)
        if (jdrag_getobject(drag, i) == &x->ob) {
            jdrag_new();
            return;
        }
}

}  // namespace
}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" void objectinfo_initclass(void)
{
    if (s_objectinfo_class)
        return;
    kivclass* c = class_new("obc_objectinfo", as_method(&objectinfo_new), as_method(&objectinfo_free),
                            static_cast<t_atom_long>(sizeof(t_objectinfo)), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&objectinfo_getname), "getname", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectinfo_getname), "getmsgname", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectinfo_refpagename), "refpagename", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_objectinfo, kind))));
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_objectinfo_class = c;
}

extern "C" const char* objectinfo_drag_tostring(t_objectinfo* info)
{
    t_jdrag* drag = jdrag_new();
    if (info)
        jdrag_addsource(drag, &info->ob, nullptr);
    std::snprintf(s_objectinfo_drag_text, sizeof s_objectinfo_drag_text, "%s", jdrag_tostring(drag));
    return s_objectinfo_drag_text;
}
