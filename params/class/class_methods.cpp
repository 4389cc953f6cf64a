// Messages a class routes through parameter mode: a dispatcher per selector runs the class's
// pre function, its own method and its post function (or sets "valueof").
#include <cstdarg>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/params.h"
#include "kiv/sysmem.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;
using kiv::objects::method_as;

// Routes chosen messages of a class so that an incoming value can be adjusted, handled and stored
// as the object's parameter value. class_parameter_addmethod installs a dispatcher in the class
// and records the functions to run in a table kept with the class. When a message arrives, the
// dispatcher looks them up and runs pre, real and post in that order, or writes valueof when there
// is no post. Pre, post and the write to valueof need an enabled parameter, while the real method
// runs either way.
constexpr t_atom_long kWithPre = 1;
constexpr t_atom_long kWithPost = 2;
constexpr t_atom_long kOwnDispatcher = 4;
constexpr t_atom_long kPlain = 0x8000;

// What a routed selector runs.
struct t_routed_method {
    object ob;
    method real;
    method pre;
    method post;
};

// Beside the class's own table of method objects.
symbol* methods_key()
{
    static symbol* const s = gensym("##parameter_methods##");
    return s;
}

kivclass* routed_class()
{
    static symbol* const name = gensym("param_routed_method");
    // Found by name after the first call, so the class is made and registered once.
    if (kivclass* c = class_findbyname(param_syms().nobox, name))
        return c;
    kivclass* c = class_new(name->name, nullptr, nullptr, sizeof(t_routed_method), nullptr, 0);
    class_register(param_syms().nobox, c);
    return c;
}

// The class's table of routed selectors, made when asked.
t_hashtab* methods_of(kivclass* c, bool create)
{
    auto* table = static_cast<t_hashtab*>(class_extra_lookup(c, methods_key()));
    if (!table && create) {
        table = hashtab_new(0);
        if (table && class_extra_store(c, methods_key(), table) != 0) {
            // A table the class did not accept has no owner, so it is freed and the caller sees
            // null.
            object_free(table);
            table = nullptr;
        }
    }
    return table;
}

// A selector without an entry of its own gets the "anything" entry. A plain selector has an entry
// with null functions, which is found first and so stops that fallback.
const t_routed_method* routed(kivclass* c, symbol* s)
{
    t_hashtab* table = c ? methods_of(c, false) : nullptr;
    void* found = nullptr;
    if (table && hashtab_lookup(table, s, &found) != 0) {
        static symbol* const s_anything = gensym("anything");
        if (hashtab_lookup(table, s_anything, &found) != 0)
            found = nullptr;
    }
    return static_cast<const t_routed_method*>(found);
}

bool enabled(object* x)
{
    const t_param_object* p = param_of(x);
    return p && p->enabled;
}

struct Routed {
    method real = nullptr;
    method pre = nullptr;
    method post = nullptr;
};

Routed methods_for(object* x, const char* selector)
{
    Routed r;
    parameter_get_methods(object_class(x), gensym(selector), enabled(x) ? 1 : 0, &r.real, &r.pre, &r.post);
    return r;
}

}  // namespace
}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

// The arguments after flags are read in a fixed order: the dispatcher for kOwnDispatcher, or else
// the pre and then the post function for the flags that are set, and last the int argument types
// ended by 0. A pointer without its flag would be read as a type.
t_kiv_err class_parameter_addmethod(kivclass* c, method m, const char* name, t_atom_long flags, ...)
{
    if (!c)
        return -2;
    va_list args;
    va_start(args, flags);
    method installed = m;
    method real = nullptr;
    method pre = nullptr;
    method post = nullptr;
    const std::string selector = name ? name : "";
    // kPlain overrides the other flags: m itself is installed, and no function pointers are read.
    if (!(flags & kPlain)) {
        real = m;
        // With its own dispatcher a class gets no pre or post recorded, even if those flags are
        // set.
        if (flags & kOwnDispatcher) {
            installed = va_arg(args, method);
        } else {
            if (selector == "bang")
                installed = as_method(&parameter_default_bang);
            else if (selector == "int")
                installed = as_method(&parameter_default_int);
            else if (selector == "float")
                installed = as_method(&parameter_default_float);
            else
                installed = as_method(&parameter_default_anything);
            if (flags & kWithPre)
                pre = va_arg(args, method);
            if (flags & kWithPost)
                post = va_arg(args, method);
        }
    }
    int types[8] = {};
    // Stops at the first zero or after seven types; slots not filled stay zero and so end the list
    // passed to class_addmethod.
    for (int i = 0; i < 7; ++i) {
        types[i] = va_arg(args, int);
        if (!types[i])
            break;
    }
    va_end(args);
    // A frozen message list is left alone, but the functions are still recorded below.
    if (!(c->flags & CLASS_FLAG_MESSLIST_FROZEN))
        class_addmethod(c, installed, selector.c_str(), types[0], types[1], types[2], types[3], types[4], types[5],
                        types[6], 0);
    // A plain method is recorded too, with nothing routed, so that it hides "anything".
    t_hashtab* table = methods_of(c, true);
    auto* entry = table ? static_cast<t_routed_method*>(object_alloc(routed_class())) : nullptr;
    if (!entry)
        return -1;
    entry->real = real;
    entry->pre = pre;
    entry->post = post;
    hashtab_store(table, gensym(selector.c_str()), entry);
    return 0;
}

// The real method is answered whatever on says; pre and post come back null when it is 0. Each
// output pointer may be null.
void parameter_get_methods(kivclass* c, symbol* s, char on, method* real, method* pre, method* post)
{
    const t_routed_method* r = routed(c, s);
    if (real)
        *real = r ? r->real : nullptr;
    if (pre)
        *pre = r && on ? r->pre : nullptr;
    if (post)
        *post = r && on ? r->post : nullptr;
}

t_kiv_err parameter_default_int(object* x, t_atom_long n)
{
    const Routed r = methods_for(x, "int");
    // Read before the functions run, so a real method that switches the parameter on or off does
    // not change how this message ends.
    const bool on = enabled(x);
    // The result of pre replaces the value for all later steps: if pre turns 200 into 127, the
    // real method, post and valueof get 127.
    if (r.pre)
        n = method_as<t_atom_long (*)(object*, t_atom_long)>(r.pre)(x, n);
    if (r.real)
        method_as<void (*)(object*, t_atom_long)>(r.real)(x, n);
    if (r.post)
        method_as<void (*)(object*, t_atom_long)>(r.post)(x, n);
    else if (on)
        object_attr_setlong(x, param_syms().valueof, n);
    return 0;
}

t_kiv_err parameter_default_float(object* x, double f)
{
    const Routed r = methods_for(x, "float");
    const bool on = enabled(x);
    // As for int, the value returned by pre is the one that is handled and stored.
    if (r.pre)
        f = method_as<double (*)(object*, double)>(r.pre)(x, f);
    if (r.real)
        method_as<void (*)(object*, double)>(r.real)(x, f);
    if (r.post)
        method_as<void (*)(object*, double)>(r.post)(x, f);
    else if (on)
        object_attr_setfloat(x, param_syms().valueof, f);
    return 0;
}

t_kiv_err parameter_default_anything(object* x, symbol* s, t_atom_long ac, atom* av)
{
    using Fn = void (*)(object*, symbol*, t_atom_long, atom*);
    static symbol* const s_list = gensym("list");
    Routed r;
    parameter_get_methods(object_class(x), s, enabled(x) ? 1 : 0, &r.real, &r.pre, &r.post);
    const bool on = enabled(x);
    // Unlike the int and float forms, pre returns nothing here, so the later steps get the same s,
    // ac and av.
    if (r.pre)
        method_as<Fn>(r.pre)(x, s, ac, av);
    if (r.real)
        method_as<Fn>(r.real)(x, s, ac, av);
    if (r.post) {
        method_as<Fn>(r.post)(x, s, ac, av);
    } else if (on) {
        if (s == s_list) {
            object_attr_setvalueof(x, param_syms().valueof, ac, av);
        } else {
            // Other selectors are stored with the selector in front: "foo 1 2" becomes three
            // atoms, while "list 1 2" is stored above as two. A negative count is taken as 0.
            std::vector<atom> message(static_cast<size_t>(ac > 0 ? ac : 0) + 1);
            atom_setsym(message.data(), s);
            for (t_atom_long i = 0; i < ac && av; ++i)
                message[static_cast<size_t>(i) + 1] = av[i];
            object_attr_setvalueof(x, param_syms().valueof, static_cast<t_atom_long>(message.size()), message.data());
        }
    }
    return 0;
}

// A bang carries no value, so valueof is left as it is.
t_kiv_err parameter_default_bang(object* x)
{
    const Routed r = methods_for(x, "bang");
    if (r.real)
        method_as<void (*)(object*)>(r.real)(x);
    return 0;
}

}  // extern "C"
