// "printobj": the inlet source of a print box; the console asks it for the line's name.
#include "common/method_cast.h"
#include "console/console_hooks.h"
#include "console/print_internal.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::console {
namespace {

// Makes the small objects that stand for a print box's inlets and answer the console from the name
// and owner stored at construction. printobj_new goes through printobj_class, which creates and
// registers the class on first use, so no separate setup call is needed. A failed class or
// allocation gives null.
void* printobj_construct(object* owner, const atom* name)
{
    kivclass* c = printobj_class();
    auto* x = c ? static_cast<t_printobj*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->owner = owner;
    x->popup = nullptr;
    if (name)
        x->name = *name;
    else
        atom_setsym(&x->name, gensym("print"));
    return x;
}

symbol* printobj_postname(t_printobj* x)
{
    return printobj_name(x);
}

object* printobj_postreference(t_printobj* x)
{
    return x->owner;
}

void printobj_itemchosen(t_printobj* x)
{
    console_hooks().show_output(x->owner);
}

}  // namespace

kivclass* printobj_class()
{
    // The lambda runs once and its result is kept, a null included, so a failed registration is
    // not tried again.
    static kivclass* const c = [] {
        kivclass* k = class_new("printobj", as_method(&printobj_construct), nullptr, sizeof(t_printobj), nullptr,
                                atomtype_cant, 0);
        if (!k)
            return k;
        add_method(k, &printobj_postname, "postname", atomtype_cant);
        add_method(k, &printobj_postreference, "postreference", atomtype_cant);
        add_method(k, &printobj_itemchosen, "objectspecific_itemchosen", atomtype_cant);
        if (class_register(gensym("nobox"), k) != 0)
            return static_cast<kivclass*>(nullptr);
        return k;
    }();
    return c;
}

t_printobj* printobj_new(object* owner, const atom* name)
{
    return static_cast<t_printobj*>(printobj_construct(owner, name));
}

symbol* printobj_name(const t_printobj* x)
{
    if (x->name.a_type == atomtype_symbol)
        return x->name.a_w.w_sym;
    // A name that is not a symbol is turned into text and interned, so the integer 3 gives the
    // symbol 3.
    return gensym(atom_string(&x->name));
}

}  // namespace kiv::console
