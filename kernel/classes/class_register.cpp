// Class registration in namespaces, lookup by name, aliases and the namespace queries.
#include "classes/class_register.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "kiv/hashtab.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "classes/class_internal.h"
#include "classes/dispatch_internal.h"
#include "data/hashtab_internal.h"
#include "classes/legacy_class.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"
#include "objects/object_refs.h"

namespace kiv::objects {

namespace {

struct RegisterSyms {
    symbol* box = gensym("box");
    symbol* nobox = gensym("nobox");
    symbol* name_space = gensym("namespace");
    symbol* sendbox = gensym("sendbox");
    symbol* filevolume = gensym("filevolume");
    symbol* empty = gensym("");
};

// The function-local static defers the gensym calls to the first use and is initialised once even
// when several threads arrive together.
const RegisterSyms& syms()
{
    static const RegisterSyms k;
    return k;
}

// Namespace symbol to class table. Tables are made without holding a lock (making one may
// make the container classes, which register themselves) and published by the first
// maker; the lock makes "is the name free? then store" one step.
std::atomic<t_hashtab*> g_namespaces{nullptr};
std::recursive_mutex g_register_lock;

// Used for the table of a single namespace. The table that maps namespaces to these is made
// separately in namespaces_table, without the data flag, because its values are tables.
t_hashtab* new_plain_table()
{
    t_hashtab* t = hashtab_new(0);
    if (t)
        hashtab_flags(t, HASHTAB_FLAG_DATA);  // values are class records, not objects
    return t;
}

t_hashtab* namespaces_table()
{
    if (t_hashtab* t = g_namespaces.load(std::memory_order_acquire))
        return t;
    t_hashtab* made = hashtab_new(0);
    if (!made) {
        cpost("couldn't make class namespace");
        return nullptr;
    }
    t_hashtab* expected = nullptr;
    // Two threads may each have made a table. The exchange stores only the first; for the other it
    // fails and writes the winner's pointer into expected, so that thread frees its own table and
    // returns the shared one.
    if (!g_namespaces.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        freeobject(made);
        return expected;
    }
    return made;
}

std::atomic<class_file_loader> g_file_loader{nullptr};

bool debug_on()
{
    // atomic_ref gives an atomic read of a plain global. Relaxed order is enough because the value
    // only decides whether to post messages and guards no other data.
    return std::atomic_ref<t_atom_long>(g_kiv_debug).load(std::memory_order_relaxed) != 0;
}

// Freezes a table: it stops owning its values and its slot lists take no locks; the tables
// of its object values are frozen the same way.
void freeze_table(t_hashtab* t)
{
    // The new bit is combined with the current flags, so a table marked as holding data keeps that
    // mark.
    hashtab_flags(t, hashtab_getflags(t) | HASHTAB_FLAG_REFERENCE);
    hashtab_readonly(t, 1);
    kiv::data::hashtab_visit_readonly(
        t, [](void* entry, void* arg) { return obex_recursive_readonly_cb(static_cast<t_hashtab_entry*>(entry), arg); },
        nullptr);
}

}  // namespace

symbol* namespace_box()
{
    return syms().box;
}

symbol* namespace_nobox()
{
    return syms().nobox;
}

void class_file_loader_set(class_file_loader loader)
{
    // The release store pairs with the acquire load in class_load, so a thread that sees the
    // loader also sees what was set up before it was installed.
    g_file_loader.store(loader, std::memory_order_release);
}

// Looks up first and makes a table only on a miss. The new table is built before the lock is
// taken, so another thread may store one for the same namespace meanwhile; the second lookup,
// under the lock, finds it and the spare is freed. A null name_space gives null, with no default
// to "nobox".
t_hashtab* class_table_of(symbol* name_space, bool make)
{
    t_hashtab* all = namespaces_table();
    if (!all || !name_space)
        return nullptr;
    void* found = nullptr;
    if (hashtab_lookup(all, name_space, &found) == 0 && found)
        return static_cast<t_hashtab*>(found);
    if (!make)
        return nullptr;
    t_hashtab* made = new_plain_table();
    if (!made)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(g_register_lock);
    if (hashtab_lookup(all, name_space, &found) == 0 && found) {
        freeobject(made);
        return static_cast<t_hashtab*>(found);
    }
    hashtab_storeflags(all, name_space, made, 0);
    return made;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

t_kiv_err class_namespace_init(void)
{
    return namespaces_table() ? 0 : -1;
}

// Enters the class under its name and returns 0, -1 when the namespace has no table, -2 for a null
// class or -3 when the name is taken. A null namespace means "nobox". The class record is stored
// by pointer, so it must outlive its entry. The namespace is recorded in the class only after the
// name has been won, so a refused class is left unmarked.
KIV_EXPORT t_kiv_err class_doregister(symbol* name_space, kivclass* c)
{
    if (!c)
        return -2;
    if (!name_space)
        name_space = namespace_nobox();
    if (debug_on()) {
        post("registering class %s in %s", c->name ? c->name->name : "", name_space->name);
        if (c->attributes)
            hashtab_print(c->attributes);
    }
    t_hashtab* table = class_table_of(name_space, true);
    if (!table)
        return -1;
    {
        // The test and the store share one hold of the lock: if two threads register the same
        // name, one stores its class and the other gets -3.
        std::lock_guard<std::recursive_mutex> guard(g_register_lock);
        void* taken = nullptr;
        if (hashtab_lookup(table, c->name, &taken) == 0)
            return -3;
        hashtab_storeflags(table, c->name, c, HASHTAB_FLAG_DATA);
    }
    // Runs after the register lock is released, so the loader's own lock is not taken inside it.
    if (name_space == namespace_box() && c->name && c->name != syms().empty)
        class_ref_loader_add(c->name);
    // An alias is a byte copy that shares its original's extra table. Recording a namespace
    // through it would trigger the duplicate warning and overwrite the original's entry.
    if (!(c->flags & CLASS_FLAG_ALIAS)) {
        // A class record registered a second time is only warned about: the old namespace entry is
        // dropped, the new one takes its place, and the class stays listed in the earlier table
        // too.
        if (auto earlier = static_cast<symbol*>(class_extra_lookup(c, syms().name_space))) {
            post("warning duplicate class registration for %s (was %s, registering %s)", c->name->name,
                 earlier->name, name_space->name);
            hashtab_chuckkey(c->extra, syms().name_space);
        }
        class_extra_storeflags(c, syms().name_space, name_space, HASHTAB_FLAG_DATA);
        // A class registered while an external is being installed records the external's folder.
        short path = 0;
        // A path of 0 counts as no folder and is not recorded. Other values are stored in the
        // pointer itself, so there is nothing to free.
        if (legacy_open_definition(nullptr, &path) && path)
            class_extra_storeflags(c, syms().filevolume, reinterpret_cast<void*>(static_cast<t_ptr_int>(path)),
                                   HASHTAB_FLAG_DATA);
    }
    return 0;
}

// Passes false for make, so asking about an unknown namespace does not create it. The answer can
// be outdated once the lock is released; the test in class_doregister decides.
static bool name_taken(symbol* name_space, symbol* name)
{
    t_hashtab* table = class_table_of(name_space, false);
    if (!table)
        return false;
    std::lock_guard<std::recursive_mutex> guard(g_register_lock);
    void* taken = nullptr;
    return hashtab_lookup(table, name, &taken) == 0;
}

KIV_EXPORT t_kiv_err class_register(symbol* name_space, kivclass* c)
{
    if (!c)
        return -2;
    if (!namespaces_table())
        return -1;
    if (!name_space)
        name_space = namespace_nobox();
    const bool box = name_space == namespace_box();
    // A taken name is refused before the class's tables are frozen, so class_free still frees
    // what the class owns.
    if (!box && name_taken(name_space, c->name))
        return -3;
    // Must precede the freezing below, since it looks at the class's attributes and may turn on
    // parameter support.
    if (box)
        box_class_prepare(c);
    if (c->attributes) {
        freeze_table(c->attributes);
        kivcore_class_buildprototype(c);
        if (box)
            box_class_walk_attributes(c);
    }
    if (c->extra) {
        // Unlike freeze_table, this leaves the tables held as values in extra unvisited; the
        // method table is frozen separately once it has been finished.
        hashtab_flags(c->extra, hashtab_getflags(c->extra) | HASHTAB_FLAG_REFERENCE);
        hashtab_readonly(c->extra, 1);
        class_finish_method_table(c);
        if (c->method_table)
            freeze_table(c->method_table);
    }
    if (!box)
        return class_doregister(name_space, c);
    // Set before registration because class_alias reads this flag to choose the namespace for an
    // alias.
    c->flags |= CLASS_FLAG_BOX;
    class_addmethod(c, as_method(&object_sendbox), "sendbox", atomtype_cant, 0);
    box_class_register(c);
    return 0;
}

// Finds a class without loading anything or creating a namespace; a null namespace means "nobox".
KIV_EXPORT kivclass* class_getifloaded(symbol* name_space, symbol* classname)
{
    if (!classname)
        return nullptr;
    t_hashtab* table = class_table_of(name_space ? name_space : namespace_nobox(), false);
    if (!table)
        return nullptr;
    void* c = nullptr;
    if (hashtab_lookup(table, classname, &c) == 0)
        return static_cast<kivclass*>(c);
    char stripped[512];
    // The exact name was tried first, so a class registered with the suffix in its name wins over
    // the stripped one. The buffer has the 512 bytes that strip_external_suffix requires.
    if (strip_external_suffix(classname->name, stripped) && hashtab_lookup(table, gensym(stripped), &c) == 0)
        return static_cast<kivclass*>(c);
    return nullptr;
}

// Succeeds at once if either "box" or "nobox" already has the name. Otherwise the result is -1
// when no loader is installed, the name is null or the loader reports failure.
KIV_EXPORT t_kiv_err class_load(symbol* classname)
{
    if (class_getifloaded(namespace_box(), classname) || class_getifloaded(namespace_nobox(), classname))
        return 0;
    class_file_loader loader = g_file_loader.load(std::memory_order_acquire);
    return loader && classname && loader(classname) == 0 ? 0 : -1;
}

KIV_EXPORT kivclass* class_findbyname(symbol* name_space, symbol* classname)
{
    return find_or_load(name_space, classname, &class_getifloaded);
}

// Registers a shallow copy of the class under another name; tables reached by pointer stay shared
// with the original. The copy goes to "box" if the class has the box flag and to "nobox"
// otherwise, even when the original sits in some other namespace.
KIV_EXPORT t_kiv_err class_alias(kivclass* c, symbol* aliasname)
{
    if (!c || !aliasname)
        return -2;
    auto copy = reinterpret_cast<kivclass*>(sysmem_newptr(sizeof(kivclass)));
    if (!copy)
        return -1;
    // Comes before the memcpy so that whatever it changes in the class is carried into the copy.
    class_list_shared(c);
    std::memcpy(copy, c, sizeof *copy);
    copy->name = aliasname;
    copy->flags |= CLASS_FLAG_ALIAS;
    t_kiv_err r = class_doregister((c->flags & CLASS_FLAG_BOX) ? namespace_box() : namespace_nobox(), copy);
    // For example, a taken alias name gives -3. Only the copied record is released, because what
    // it points to still belongs to the original.
    if (r != 0)
        sysmem_freeptr(copy);
    return r;
}

KIV_EXPORT symbol* class_namespace(kivclass* c)
{
    auto ns = static_cast<symbol*>(class_extra_lookup(c, syms().name_space));
    return ns ? ns : syms().empty;
}

KIV_EXPORT symbol* object_namespace(void* x)
{
    kivclass* c = x ? object_class(x) : nullptr;
    return c ? class_namespace(c) : syms().empty;
}

KIV_EXPORT t_hashtab* class_namespace_fromsym(symbol* name_space)
{
    return class_table_of(name_space, true);
}

KIV_EXPORT t_kiv_err class_namespace_getclassnames(symbol* name_space, t_atom_long* count, symbol*** names)
{
    if (!count || !names)
        return -2;
    // Aliases are listed too, as they are keyed in the same table. A namespace not seen before is
    // created here and yields a count of 0.
    t_hashtab* table = class_table_of(name_space ? name_space : namespace_nobox(), true);
    if (!table) {
        *count = 0;
        *names = nullptr;
        return 0;
    }
    *count = 0;
    *names = nullptr;
    hashtab_getkeys(table, count, names);
    return 0;
}

KIV_EXPORT t_atom_long class_symcompare_casefree(symbol** s, const char* text)
{
    if (!s || !*s || !(*s)->name || !text)
        return 0;
    // Turns strcasecmp's 0 for equality into 1, so "Foo" against "foo" gives 1. Null input counts
    // as no match.
    return strcasecmp((*s)->name, text) == 0 ? 1 : 0;
}

}  // extern "C"
