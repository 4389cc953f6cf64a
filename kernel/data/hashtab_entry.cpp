// Hash-table entries (class "hashtab_entry"): one key, its value and flags, and the release rules.
#include "data/hashtab_internal.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/object_live.h"

namespace kiv::data {

// Null, words outside the live set and objects without a message list all give false, so such
// values are neither freed as objects nor sent messages below.
bool value_is_object(void* v)
{
    // Ask the set of live objects before reading any header word: a data word stored without
    // flag 0x2 need not point at readable memory.
    if (!v || !kiv::objects::live_object_contains(v))
        return false;
    auto o = static_cast<object*>(v);
    return o->magic == KIV_OBJECT_MAGIC && o->message_list;
}

symbol* sym_entry_new()
{
    static symbol* s = gensym("hashtab_entry_new");
    return s;
}

symbol* sym_entry_free()
{
    static symbol* s = gensym("hashtab_entry_free");
    return s;
}

symbol* sym_hashtab_free()
{
    static symbol* s = gensym("hashtab_free");
    return s;
}

symbol* sym_forward()
{
    static symbol* s = gensym("forward");
    return s;
}

symbol* sym_objfun()
{
    static symbol* s = gensym("objfun");
    return s;
}

}  // namespace kiv::data

using namespace kiv::data;

namespace {

// Flags of the owning table count for each of its entries on top of the entry's own; an entry
// without an owner gets 0 here.
t_atom_long table_flags(t_hashtab_entry* e)
{
    return e->owner ? e->owner->flags.load(std::memory_order_relaxed) : 0;
}

}  // namespace

t_hashtab_entry* hashtab_entry_new(symbol* key, void* val)
{
    auto e = static_cast<t_hashtab_entry*>(object_alloc(hashtab_entry_class()));
    if (!e)
        return nullptr;
    e->key = key;
    e->value = val;
    e->flags = 0;
    // A new entry belongs to no table yet; until owner is set, only the entry's own flags decide
    // how its value is released.
    e->owner = nullptr;
    return e;
}

// Releases the value and resets the entry, but leaves the entry's own block alone. The MEMORY test
// comes first, so it wins: with MEMORY on the table and REFERENCE on the entry, the value still
// goes to sysmem_freeptr. REFERENCE or DATA without MEMORY leaves the value to its owner.
void hashtab_entry_free(t_hashtab_entry* e)
{
    if (!e)
        return;
    if (void* v = e->value) {
        t_atom_long f = e->flags | table_flags(e);
        if (f & HASHTAB_FLAG_MEMORY)
            sysmem_freeptr(v);
        else if (!(f & (HASHTAB_FLAG_REFERENCE | HASHTAB_FLAG_DATA)) && value_is_object(v))
            freeobject(v);
    }
    e->value = nullptr;
    e->flags = 0;
    e->owner = nullptr;
}

void* hashtab_entry_forward(t_hashtab_entry* e, symbol* s, void* p1, void* p2, void* p3, void* p4, void* p5,
                            void* p6, void* p7)
{
    if (!e)
        return nullptr;
    t_atom_long f = e->flags | table_flags(e);
    if (f & (HASHTAB_FLAG_DATA | HASHTAB_FLAG_MEMORY) || !value_is_object(e->value))
        return nullptr;
    return object_method_imp(e->value, s, p1, p2, p3, p4, p5, p6, p7, nullptr);
}

t_atom_long hashtab_entry_objfun(t_hashtab_entry* e, t_hashtab_fun fun, void* arg)
{
    if (!e || !fun || !value_is_object(e->value))
        return 0;
    return fun(e->value, arg);
}

// Has the shape of a t_hashtab_fun, so it can be run over entries; with the value cleared, a later
// hashtab_entry_free finds nothing to release.
t_atom_long hashtab_entry_null(void* entry, void*)
{
    if (entry)
        static_cast<t_hashtab_entry*>(entry)->value = nullptr;
    return 0;
}
