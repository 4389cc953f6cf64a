/*
 * Keeps one table of classes per namespace symbol, and a single mutex guards all the tables.
 * class_register finishes a class and enters it, while the lookups go through find, with a null
 * namespace read as "nobox" by class_register and class_getifloaded. class_findbyname looks first,
 * then asks class_load, then looks again. The tables hold plain pointers, so a registered class
 * must stay alive as long as it can be found.
 */
#include "objects/class_namespace_seam.h"

#include <mutex>
#include <unordered_map>

#include "kiv/hashtab.h"
#include "kiv/symbol.h"
#include "objects/class_internal.h"

namespace kiv::objects {

namespace {

struct Namespaces {
    std::mutex lock;
    std::unordered_map<symbol*, std::unordered_map<symbol*, kivclass*>> tables;
};

Namespaces& namespaces()
{
    static Namespaces n;
    return n;
}

kivclass* find(symbol* name_space, symbol* name)
{
    Namespaces& n = namespaces();
    std::lock_guard<std::mutex> guard(n.lock);
    auto& table = n.tables[name_space];  // a namespace's table is made on first use
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

}  // namespace

symbol* namespace_box()
{
    static symbol* s = gensym("box");
    return s;
}

symbol* namespace_nobox()
{
    static symbol* s = gensym("nobox");
    return s;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT t_kiv_err class_register(symbol* name_space, kivclass* c)
{
    if (!c)
        return -2;
    if (!name_space)
        name_space = namespace_nobox();
    // Done before the class enters the table, as is the box flag, so a thread that finds the class
    // sees both in place.
    class_finish_method_table(c);
    if (name_space == namespace_box())
        c->flags |= CLASS_FLAG_BOX;
    {
        Namespaces& n = namespaces();
        std::lock_guard<std::mutex> guard(n.lock);
        auto& table = n.tables[name_space];
        // Check and insert share one lock, so of two threads registering the same name one gets
        // -3. The first class stays.
        if (table.count(c->name))
            return -3;
        table[c->name] = c;
    }
    if (!(c->flags & CLASS_FLAG_ALIAS)) {
        static symbol* s_namespace = gensym("namespace");
        class_extra_storeflags(c, s_namespace, name_space, HASHTAB_FLAG_DATA);
    }
    return 0;
}

KIV_EXPORT kivclass* class_getifloaded(symbol* name_space, symbol* classname)
{
    if (!classname)
        return nullptr;
    return find(name_space ? name_space : namespace_nobox(), classname);
}

KIV_EXPORT t_kiv_err class_load(symbol* classname)
{
    // No externals can be loaded yet: a name loads when a class of it is already there.
    if (class_getifloaded(namespace_box(), classname) || class_getifloaded(namespace_nobox(), classname))
        return 0;
    return -1;
}

KIV_EXPORT kivclass* class_findbyname(symbol* name_space, symbol* classname)
{
    if (!classname)
        return nullptr;
    if (kivclass* c = class_getifloaded(name_space, classname))
        return c;
    if (!name_space || name_space == namespace_box()) {
        static symbol* s_patcher = gensym("patcher");
        static symbol* s_p = gensym("p");
        if (classname == s_patcher || classname == s_p)
            return nullptr;
    }
    if (class_load(classname) != 0)
        return nullptr;
    // class_load accepts a class from either namespace, so the lookup is repeated in the one asked
    // for: a class only in "nobox" still gives null for "box".
    return class_getifloaded(name_space, classname);
}

}  // extern "C"
