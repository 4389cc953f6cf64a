// The debug values object: published values become atom-list attributes of its one instance.
#include "kiv/kivdebug.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/atomformat.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::objects {
namespace {

// Holds debug values, published by name, as attributes of a single object. kivdebug_initclass has
// to register the class first; before that the setters publish nothing. Afterwards they fetch the
// instance, which is made on demand, and drop the value unless enabledebug is nonzero.
// kivdebug_setformat packs its arguments into atoms for kivdebug_setatoms, and kivdebug_instances
// publishes running counters through kivdebug_setformat.
struct t_kivdebug {
    object ob;
    char enabledebug;
};

kivclass* s_kivdebug_class = nullptr;
t_kivdebug* s_kivdebug = nullptr;

void* kivdebug_new_imp()
{
    auto* x = static_cast<t_kivdebug*>(object_alloc(s_kivdebug_class));
    if (!x)
        return nullptr;
    // Publishing starts switched off; values are dropped until the enabledebug attribute is set.
    x->enabledebug = 0;
    object_register_unique(gensym("nobox"), symbol_unique(), x);
    gensym("kivdebug")->binding = x;
    // The constructor stores the instance itself, because instance() ignores what object_new
    // returns and reads this global.
    s_kivdebug = x;
    return x;
}

void kivdebug_free_imp(t_kivdebug*) {}

// The instance, made by name when there is none.
t_kivdebug* instance()
{
    if (!s_kivdebug)
        object_new(gensym("nobox"), gensym("kivdebug"));
    // Still null when creation failed, so callers test the result.
    return s_kivdebug;
}

}  // namespace
}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT t_kiv_err kivdebug_initclass(void)
{
    if (s_kivdebug_class)
        return 0;
    kivclass* c = class_new("kivdebug", as_method(&kivdebug_new_imp), as_method(&kivdebug_free_imp),
                            sizeof(t_kivdebug), nullptr, 0);
    if (!c)
        return -1;
    class_addattr(c, attr_offset_new("enabledebug", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_kivdebug, enabledebug)));
    class_register(gensym("nobox"), c);
    s_kivdebug_class = c;
    return 0;
}

KIV_EXPORT object* kivdebug_new(void)
{
    if (kivdebug_initclass() != 0)
        return nullptr;
    return static_cast<object*>(kivdebug_new_imp());
}

KIV_EXPORT t_atom_long kivdebug_isenabled(void)
{
    return s_kivdebug ? s_kivdebug->enabledebug : 0;
}

KIV_EXPORT t_kiv_err kivdebug_setatoms(symbol* name, long ac, atom* av)
{
    if (!s_kivdebug_class || !name)
        return -1;
    t_kivdebug* x = instance();
    if (!x || !x->enabledebug)
        return -1;
    // The first value under a name creates the attribute. Later ones find it and only go through
    // the set call below.
    if (!object_attr_get(x, name)) {
        const t_kiv_err err = object_addattr_atoms(x, name, gensym("atom"), 0, ac, av);
        if (err != 0)
            return err;
    }
    return object_attr_setvalueof(x, name, ac, av);
}

KIV_EXPORT t_kiv_err kivdebug_setformat(symbol* name, const char* fmt, ...)
{
    if (!s_kivdebug_class)
        return 0;
    t_kivdebug* x = instance();
    if (!x || !x->enabledebug)
        return 0;
    long ac = 0;
    atom* av = nullptr;
    va_list args;
    va_start(args, fmt);
    const t_kiv_err packed = atom_setformat_va(&ac, &av, fmt, args);
    va_end(args);
    if (packed != 0)
        return packed;
    const t_kiv_err err = kivdebug_setatoms(name, ac, av);
    // The atom array was allocated by the packing call and belongs to this function, so it is
    // released whether or not publishing succeeded.
    sysmem_freeptr(av);
    return err;
}

KIV_EXPORT void kivdebug_instances(t_atom_long* count, t_atom_long* bytes, const char* countname,
                                   const char* bytesname, t_atom_long delta, t_atom_long size)
{
    if (!count)
        return;
    // fetch_add returns the old value, so delta is added again to get the new one: a count of 4
    // with delta -1 gives 3. This comes before the class test, so the count stays right even while
    // nothing can be published.
    const t_atom_long n = std::atomic_ref<t_atom_long>(*count).fetch_add(delta) + delta;
    if (!s_kivdebug_class)
        return;
    kivdebug_setformat(gensym(countname), "l", n);
    if (bytes && bytesname && kivdebug_isenabled()) {
        const t_atom_long b = std::atomic_ref<t_atom_long>(*bytes).fetch_add(delta * size) + delta * size;
        kivdebug_setformat(gensym(bytesname), "l", b);
    }
}

}  // extern "C"
