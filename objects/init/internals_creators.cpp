// Creator names of the object maker "#N": box texts whose first word is one of these are made
// by the listed constructor before any class of that name is looked up.
#include "classes/method_call.h"
#include "kiv/objects.h"
#include "kiv/schedule.h"
#include "numbers/number_classes.h"

namespace kiv::objects {
namespace {

// The constructor of the registered box class, when it takes the given argument form.
method registered_constructor(const char* classname, short form)
{
    kivclass* c = class_getifloaded(gensym("box"), gensym(classname));
    if (!c || !c->constructor || !c->constructor->method || c->constructor->types[0] != form)
        return nullptr;
    return c->constructor->method;
}

void* forward_gimme(const char* classname, long argc, atom* argv)
{
    method m = registered_constructor(classname, atomtype_gimme);
    return m ? call_constructor_gimme(m, gensym(classname), argc, argv) : nullptr;
}

void* forward_midiseq_new(symbol*, long argc, atom* argv)
{
    return forward_gimme("seq", argc, argv);
}

void* forward_select_new(symbol*, long argc, atom* argv)
{
    return forward_gimme("select", argc, argv);
}

void* forward_unpack_new(symbol*, long argc, atom* argv)
{
    return forward_gimme("unpack", argc, argv);
}

void* forward_stripnote_new()
{
    method m = registered_constructor("stripnote", 0);
    return m ? reinterpret_cast<void* (*)()>(reinterpret_cast<void (*)()>(m))() : nullptr;
}

}  // namespace
}  // namespace kiv::objects

extern "C" void qnew_register_internals(kivclass* c)
{
    using namespace kiv::objects;
    struct Creator {
        const char* selector;
        method fn;
        short type;
    };
    const Creator creators[] = {
        {"seq", as_method(&forward_midiseq_new), atomtype_gimme},
        {"f", as_method(&real_new), atomtype_float_or_zero},
        {"float", as_method(&real_new), atomtype_float_or_zero},
        {"select", as_method(&forward_select_new), atomtype_gimme},
        {"sel", as_method(&forward_select_new), atomtype_gimme},
        {"setclock", as_method(&setclock_new), atomtype_gimme},
        {"stripnote", as_method(&forward_stripnote_new), 0},
        {"fswap", as_method(&swap_create), atomtype_gimme},
        {"swap", as_method(&swap_create), atomtype_gimme},
        {"unpack", as_method(&forward_unpack_new), atomtype_gimme},
    };
    for (const Creator& k : creators) {
        if (k.type)
            class_addmethod(c, k.fn, k.selector, k.type, 0);
        else
            class_addmethod(c, k.fn, k.selector, 0);
    }
}
