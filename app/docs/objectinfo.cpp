// The object-info record "obc_objectinfo": one row of an object list, and what a drag out of it
// carries.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "classes/method_call.h"
#include "docs/objdata.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/symbol.h"

namespace kiv::app::docs {
namespace {

using kiv::objects::as_method;

kivclass* s_objectinfo_class = nullptr;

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

}  // namespace
}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" void objectinfo_initclass(void)
{
    if (s_objectinfo_class)
        return;
    kivclass* c = class_new("obc_objectinfo", as_method(&objectinfo_new), nullptr,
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
