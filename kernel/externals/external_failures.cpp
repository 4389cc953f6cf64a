// What external loading remembers of failures: the load-fail table, cleared by a deferred
// call after each burst, and the per-top-level-patcher lists of failed class names.
#include "externals/external_internal.h"

#include <atomic>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/patcher.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

namespace kiv::files {

namespace {

// Event kinds whose patcher a failure is reported to: a user action, a document load and
// the call of an external's entry.
constexpr t_atom_long kPatcherKinds[] = {EVENTCONTEXT_KIND_UI, EVENTCONTEXT_KIND_LOADING, 17};

// Keyed by the bundle's absolute name; values are plain data. Made by the first failure,
// whichever thread it happens on.
std::atomic<t_hashtab*> s_loadfail{nullptr};

t_hashtab* loadfail_table()
{
    t_hashtab* table = s_loadfail.load(std::memory_order_acquire);
    if (table)
        return table;
    t_hashtab* made = hashtab_new(0);
    if (!made)
        return nullptr;
    hashtab_flags(made, HASHTAB_FLAG_DATA);
    if (s_loadfail.compare_exchange_strong(table, made, std::memory_order_acq_rel))
        return made;
    object_free(made);
    return table;
}

symbol* bundle_key(short path, const char* filename)
{
    char name[MAX_PATH_CHARS];
    if (!filename || path_topathname(path, filename, name) != 0)
        return nullptr;
    return gensym(name);
}

void clear_deferred(void*, symbol*, short, atom*)
{
    external_loadfailclear();
}

bool patcher_kind(t_atom_long kind)
{
    for (t_atom_long k : kPatcherKinds)
        if (k == kind)
            return true;
    return false;
}

// The patcher's "toppatcher" when it is one non-null object atom.
object* top_patcher_of(void* patcher)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(patcher, gensym("toppatcher"), &ac, &av) != 0)
        return nullptr;
    object* top = ac == 1 && atom_gettype(av) == atomtype_object ? static_cast<object*>(atom_getobj(av)) : nullptr;
    if (av)
        sysmem_freeptr(av);
    return top;
}

}  // namespace

void external_loadfailset(short path, const char* filename)
{
    symbol* key = bundle_key(path, filename);
    if (!key)
        return;
    t_hashtab* table = loadfail_table();
    if (!table)
        return;
    hashtab_storeflags(table, key, reinterpret_cast<void*>(1), HASHTAB_FLAG_DATA);
    defer_low(table, kiv::objects::as_method(&clear_deferred), nullptr, 0, nullptr);
}

bool external_loadfail_recorded(short path, const char* filename)
{
    t_hashtab* table = s_loadfail.load(std::memory_order_acquire);
    if (!table)
        return false;
    symbol* key = bundle_key(path, filename);
    void* value = nullptr;
    return key && hashtab_lookup(table, key, &value) == 0 && value;
}

void external_loadfailclear()
{
    if (t_hashtab* table = s_loadfail.load(std::memory_order_acquire))
        hashtab_clear(table);
}

void external_log_loadfail_to_toplevel_patcher(symbol* listkey, symbol* classname, symbol* reason, bool* is_new)
{
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous) {
        if (!patcher_kind(ec->kind) || !ec->data || !ispatcher(ec->data))
            continue;
        object* top = top_patcher_of(ec->data);
        if (!top)
            continue;
        void* found = nullptr;
        auto list = object_obex_lookup(top, listkey, &found) == 0 ? static_cast<t_hashtab*>(found) : nullptr;
        if (!list) {
            list = hashtab_new(0);
            if (!list)
                return;
            hashtab_flags(list, HASHTAB_FLAG_DATA);
            object_obex_storeflags(top, listkey, list, 0);
        }
        void* earlier = nullptr;
        if (is_new)
            *is_new = hashtab_lookup(list, classname, &earlier) != 0;
        hashtab_storeflags(list, classname, reason, HASHTAB_FLAG_DATA);
        return;
    }
}

}  // namespace kiv::files
