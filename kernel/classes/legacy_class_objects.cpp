// Instances of classes defined with the older interface.
#include "kiv/class.h"
#include "kiv/object.h"
#include "classes/class_internal.h"
#include "classes/dispatch_internal.h"
#include "classes/legacy_class.h"

namespace kiv::objects {

namespace {

// Installs the class at the location on first use, then allocates an instance.
void* new_instance(messlist** location, void (*definition)(long), bool box)
{
    if (!location)
        return nullptr;
    if (!*location) {
        c_setup(nullptr, nullptr, 0, nullptr);
        install_record* r = legacy_current();
        if (!r)
            return nullptr;
        if (definition)
            definition(0);
        // The definition function may have nested definitions of its own; ours is current again.
        if (box && legacy_current() == r)
            r->image.flags |= CLASS_FLAG_BOX;
        c_install(location);
    }
    return c_newobject(*location);
}

}  // namespace

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void* obj_new(messlist** location, void (*definition)(long))
{
    return new_instance(location, definition, false);
}

KIV_EXPORT void* box_obj_new(messlist** location, void (*definition)(long))
{
    return new_instance(location, definition, true);
}

KIV_EXPORT void* c_newobject(messlist* list)
{
    if (!list)
        return nullptr;
    kivclass* c = reinterpret_cast<kivclass*>(list[0].selector);
    if (!c)
        return nullptr;
    class_switch_list(c, list);
    return object_alloc(c);
}

KIV_EXPORT void* newobject(messlist* list)
{
    if (!list) {
        // The empty class has no name, so it is made once: a second one could not be
        // registered, and its record and list would be lost.
        static messlist* const empty = [] {
            messlist* made = nullptr;
            c_setup(nullptr, nullptr, 0, nullptr);
            c_install(&made);
            return made;
        }();
        list = empty;
    }
    return c_newobject(list);
}

KIV_EXPORT void* newinstance(symbol* classname, t_atom_long ac, atom* av)
{
    void* receiver = dispatch_creation_receiver();
    if (!receiver || !classname)
        return nullptr;
    messlist* m = typedmess_lookup_quiet(receiver, classname, 1);
    return m ? typedmess_fun(receiver, m, classname, ac, av) : nullptr;
}

}  // extern "C"
