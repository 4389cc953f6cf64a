// "obex_tester_subclass": "obex_tester" with one more attribute and an "int" that calls the
// superclass's "int" and its own "fakebang".
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "objects/obex_tester.h"

namespace {

// Stays null until obex_tester_subclass_initclass has registered the class; subclass_new needs it
// to tell class_super_construct whose superclass to run.
kivclass* s_subclass = nullptr;

void* subclass_new(symbol* s, t_atom_long ac, atom* av)
{
    auto x = static_cast<t_obex_tester_subclass*>(
        class_super_construct(s_subclass, s, reinterpret_cast<void*>(ac), av));
    // Runs after the superclass's constructor, so 93 is the value a new instance starts with; a
    // failed construction passes through as null.
    if (x)
        x->anotherattrint = 93;
    return x;
}

void subclass_int(t_obex_tester_subclass* x, t_atom_long n)
{
    object_post(nullptr, "SUBCLASS int %lld", static_cast<long long>(n));
    cpost("SUBCLASS int %lld\n", static_cast<long long>(n));
    object_post(nullptr, "SUBCLASS calling super int");
    // Reaches the superclass's "int"; sending "int" to x in the ordinary way would find this
    // method again and recurse without end.
    object_super_method(x, gensym("int"), n);
    object_post(nullptr, "SUBCLASS calling fakebang");
    object_this_method(x, gensym("fakebang"));
}

}  // namespace

namespace kiv::objects {

t_kiv_err obex_tester_subclass_initclass(kivclass* superclass)
{
    if (!superclass)
        return -1;
    kivclass* c = class_new("obex_tester_subclass", as_method(&subclass_new), nullptr,
                            sizeof(t_obex_tester_subclass), nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    class_subclass(superclass, c);
    // The superclass's "bang" function is entered here under a second name, so the "fakebang" call
    // in subclass_int runs the superclass's code on x.
    class_addmethod(c, class_method(superclass, gensym("bang")), "fakebang", 0);
    class_addmethod(c, as_method(&subclass_int), "int", 0);
    class_addattr(c, attr_offset_new("anotherattrint", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(t_obex_tester_subclass, anotherattrint)));
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_subclass = c;
    return 0;
}

}  // namespace kiv::objects
