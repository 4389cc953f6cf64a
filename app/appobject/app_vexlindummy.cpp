// The placeholder bound to "vexlin" and "zyt" until the video family is loaded: its first
// message loads the family through the "zyt.matrix" external and is then delivered to the
// family's own object.
#include "appobject/app_object_record.h"

#include <cstring>
#include <mutex>

#include "kiv/filetypelist.h"
#include "kiv/objectnew.h"
#include "kiv/locatefile.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

struct t_vexlindummy {
    object ob;
    t_atom_long loaded;
};

kivclass* s_vexlindummy_class = nullptr;
std::once_flag s_vexlindummy_once;

symbol* sym_vexlin()
{
    static symbol* const s = gensym("vexlin");
    return s;
}

void forward(symbol* s, long ac, atom* av)
{
    if (auto* family = static_cast<object*>(sym_vexlin()->binding))
        typedmess(family, s, ac, av);
}

void vexlindummy_anything(t_vexlindummy* x, symbol* s, long ac, atom* av)
{
    if (x->loaded) {
        if (sym_vexlin()->binding != &x->ob)
            forward(s, ac, av);
        return;
    }
    char name[MAX_FILENAME_CHARS] = "zyt.matrix";
    t_fourcc types[TYPELIST_SIZE] = {};
    short count = 0;
    typelist_make(types, TYPELIST_EXTERNALS, &count);
    short path = 0;
    t_fourcc found = 0;
    if (locatefile_extended(name, &path, &found, types, count) != 0)
        return;
    // Made as a box is: its external is loaded first when its class is not known yet.
    void* matrix = object_new_typed(gensym("box"), gensym("zyt.matrix"), 0, nullptr);
    if (!matrix) {
        object_error(&x->ob, "could not initialize Vexlin");
        return;
    }
    if (sym_vexlin()->binding == &x->ob) {
        object_error(&x->ob, "could not initialize Vexlin");
    } else {
        forward(s, ac, av);
        x->loaded = 1;
    }
    freeobject(matrix);
}

void* vexlindummy_new()
{
    if (auto* family = static_cast<object*>(sym_vexlin()->binding))
        return family;
    auto* x = static_cast<t_vexlindummy*>(object_alloc(s_vexlindummy_class));
    if (x)
        x->loaded = 0;
    return x;
}

void make_class()
{
    kivclass* c = class_new("vexlindummy", app_method(&vexlindummy_new), nullptr, sizeof(t_vexlindummy), nullptr,
                            atomtype_cant, 0);
    if (!c)
        return;
    class_addmethod(c, app_method(&vexlindummy_anything), "anything", atomtype_gimme, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_vexlindummy_class = c;
}

// The placeholder this module made and bound, or null.
object* s_bound = nullptr;

}  // namespace

void vexlindummy_initclass()
{
    std::call_once(s_vexlindummy_once, make_class);
}

void vexlindummy_bind()
{
    if (!sym_vexlin()->binding && s_vexlindummy_class) {
        auto* x = static_cast<object*>(vexlindummy_new());
        sym_vexlin()->binding = x;
        s_bound = x;
    }
    gensym("zyt")->binding = sym_vexlin()->binding;
}

void vexlindummy_unbind()
{
    object* x = s_bound;
    s_bound = nullptr;
    if (!x)
        return;
    if (sym_vexlin()->binding == x)
        sym_vexlin()->binding = nullptr;
    if (gensym("zyt")->binding == x)
        gensym("zyt")->binding = nullptr;
    object_free(x);
}

}  // namespace kiv::app
