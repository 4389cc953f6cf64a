// Commands: per-class tables of command handlers and enablers, kept in the class's extra
// table under "commandtab" and "enablertab".
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

namespace {

symbol* sym_commandtab()
{
    static symbol* s = gensym("commandtab");
    return s;
}
symbol* sym_enablertab()
{
    static symbol* s = gensym("enablertab");
    return s;
}

// The class's table under the key, made (read-only, owned by the extra table) when missing.
t_hashtab* table_enforce(kivclass* c, symbol* key)
{
    if (auto t = static_cast<t_hashtab*>(class_extra_lookup(c, key)))
        return t;
    t_hashtab* t = hashtab_new(0);
    if (!t)
        return nullptr;
    hashtab_readonly(t, 1);
    if (class_extra_store(c, key, t) != 0) {
        // The extra table did not take the new table over, so it is still owned here and must be
        // freed before reporting failure.
        hashtab_chuck(t);
        return nullptr;
    }
    return t;
}

// Returns 0 only with a non-null function in *fn. A missing name leaves *fn null, but a missing
// class or table returns before *fn is written, so a caller that reads it after a failure must set
// it to null first.
t_kiv_err lookup(void* x, symbol* key, symbol* name, method* fn)
{
    kivclass* c = object_class(x);
    if (!c)
        return -1;
    auto t = static_cast<t_hashtab*>(class_extra_lookup(c, key));
    if (!t || !fn)
        return -1;
    *fn = nullptr;
    void* value = nullptr;
    if (!name || hashtab_lookup(t, name, &value) != 0 || !value)
        return -1;
    *fn = kiv::objects::method_from_word(value);
    return 0;
}

}  // namespace

extern "C" {

t_kiv_err class_addcommand(kivclass* c, method handler, method enabler, method message, const char* name)
{
    if (!c || !name)
        return -2;
    // The command also answers as an ordinary message of the same name: message when given,
    // otherwise the handler itself.
    class_addmethod(c, message ? message : handler, name, atomtype_gimmeback, 0);
    symbol* s = gensym(name);
    if (t_hashtab* commands = table_enforce(c, sym_commandtab()))
        hashtab_storeflags(commands, s, reinterpret_cast<void*>(handler), HASHTAB_FLAG_DATA);
    // A command added without an enabler stores nothing here, so object_commandenabled answers 0
    // for it unless an earlier call stored one.
    if (enabler) {
        if (t_hashtab* enablers = table_enforce(c, sym_enablertab()))
            hashtab_storeflags(enablers, s, reinterpret_cast<void*>(enabler), HASHTAB_FLAG_DATA);
    }
    return 0;
}

t_kiv_err object_getcommand(void* x, symbol* name, method* fn)
{
    return lookup(x, sym_commandtab(), name, fn);
}

t_kiv_err object_getenabler(void* x, symbol* name, method* fn)
{
    return lookup(x, sym_enablertab(), name, fn);
}

// Null can mean that no handler is stored under the name or that the handler itself returned null;
// the name is passed on, so one handler can serve several commands.
void* object_handlecommand(void* x, symbol* name, void* a, void* b, void* c)
{
    method fn = nullptr;
    if (object_getcommand(x, name, &fn) != 0 || !fn)
        return nullptr;
    return kiv::objects::method_as<command_handler_fn>(fn)(x, name, a, b, c);
}

t_atom_long object_commandenabled(void* x, symbol* name)
{
    method fn = nullptr;
    if (object_getenabler(x, name, &fn) != 0 || !fn)
        return 0;
    return kiv::objects::method_as<command_enabler_fn>(fn)(x, name);
}

}  // extern "C"
