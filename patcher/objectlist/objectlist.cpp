// The object list: construction, conversion and the queries over its members.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jbox.h"
#include "kiv/objectlist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objectlist/objectlist_internal.h"

namespace kiv::patcher {
namespace {

// Builds flat, ordered lists of object pointers and answers questions about them: comparison,
// membership, shared class and style. A list owns its pointer array but not the objects in it, so
// freeing or shrinking a list leaves the objects alone. Most queries go through members(), which
// turns a null or empty list into an empty range. The style queries reach outside through the hook
// table declared here, which starts out with no hooks set.
t_objectlist_hooks s_hooks{};

// The initializer runs once, at the first call. A failed registration is remembered as null as
// well, and objectlist_new then returns null.
kivclass* objectlist_class()
{
    static kivclass* const c = [] {
        using kiv::objects::as_method;
        // No constructor is given, because objectlist_new allocates and fills the instances
        // itself. objectlist_free is what object_free runs for a list.
        kivclass* k = class_new("objectlist", nullptr, as_method(&objectlist_free), sizeof(t_objectlist), nullptr, 0);
        if (k && class_register(gensym("nobox"), k) != 0) {
            class_free(k);
            k = nullptr;
        }
        return k;
    }();
    return c;
}

}  // namespace

// Null has two meanings here, so callers must tell them apart: objectlist_new asks only for a
// count above 0, and objectlist_remove treats null as failure only when members should remain.
object** new_members(t_atom_long count)
{
    return count > 0 ? reinterpret_cast<object**>(sysmem_newptrclear(static_cast<t_ptr_uint>(count) * sizeof(object*)))
                     : nullptr;
}

// The range points into the list's own array. It is no longer valid once objectlist_remove has
// replaced that array or the list is freed.
std::span<object*> members(t_objectlist* x)
{
    if (!x || !x->members || x->count <= 0)
        return {};
    return {x->members, static_cast<size_t>(x->count)};
}

// Stops at the first member whose result differs from what is asked. With no members, "all"
// answers 1 and "any" answers 0.
t_atom_long all_or_any(t_objectlist* x, bool all, t_atom_long (*test)(object*))
{
    for (object* o : members(x))
        if ((test && test(o)) != all)
            return all ? 0 : 1;
    return all ? 1 : 0;
}

}  // namespace kiv::patcher

extern "C" {

const t_objectlist_hooks* objectlist_hooks(void)
{
    return &kiv::patcher::s_hooks;
}

// Hooks are copied in, so the caller's table need not outlive the call. Null clears them. The
// returned copy can be passed back to restore the earlier set.
t_objectlist_hooks objectlist_sethooks(const t_objectlist_hooks* hooks)
{
    const t_objectlist_hooks previous = kiv::patcher::s_hooks;
    kiv::patcher::s_hooks = hooks ? *hooks : t_objectlist_hooks{};
    return previous;
}

t_objectlist* objectlist_new(t_atom_long count, object** objects)
{
    using namespace kiv::patcher;
    kivclass* c = objectlist_class();
    auto x = c ? static_cast<t_objectlist*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    if (count > 0) {
        x->members = new_members(count);
        // Freeing the half-made list is fine at this point, since its count has not been set and
        // it holds no array.
        if (!x->members) {
            object_free(x);
            return nullptr;
        }
        x->count = count;
        if (objects)
            std::copy(objects, objects + count, x->members);
    }
    return x;
}

t_objectlist* objectlist_new_fromatoms(t_atom_long count, atom* av, t_atom_long flag)
{
    t_objectlist* x = objectlist_new(av ? count : 0, nullptr);
    // The bound is x->count, not count: a null av or a negative count gives an empty list, and av
    // is then never read. A nonzero flag means the atoms carry object addresses as integers.
    for (t_atom_long i = 0; x && i < x->count; ++i)
        x->members[i] = flag ? reinterpret_cast<object*>(atom_getlong(av + i)) : static_cast<object*>(atom_getobj(av + i));
    return x;
}

t_objectlist* objectlist_fromboxobjectlist(t_objectlist* boxes)
{
    t_objectlist* x = objectlist_new(objectlist_count(boxes), nullptr);
    for (t_atom_long i = 0; x && i < x->count; ++i) {
        object* b = boxes->members[i];
        // Positions are kept: a member that is not a box becomes a null entry instead of being
        // dropped.
        x->members[i] = jbox_isbox(b) ? jbox_getobject(reinterpret_cast<t_jbox*>(b)) : nullptr;
    }
    return x;
}

t_kiv_err objectlist_toatoms(t_objectlist* x, long* count, atom** av)
{
    if (!x || !count || !av)
        return -1;
    char allocated = 0;
    if (t_kiv_err err = atom_alloc_array(static_cast<long>(x->count), count, av, &allocated))
        return err;
    for (t_atom_long i = 0; i < x->count; ++i)
        atom_setobj(*av + i, x->members[i]);
    *count = static_cast<long>(x->count);
    return 0;
}

// Releases the array only; the member objects belong to others.
void objectlist_free(t_objectlist* x)
{
    if (!x)
        return;
    sysmem_freeptr(x->members);
    x->members = nullptr;
    x->count = 0;
}

t_atom_long objectlist_count(t_objectlist* x)
{
    return x ? x->count : 0;
}

object* objectlist_getfirst(t_objectlist* x)
{
    return x && x->count > 0 ? x->members[0] : nullptr;
}

t_atom_long objectlist_same(t_objectlist* a, t_objectlist* b)
{
    using kiv::patcher::members;
    const auto ma = members(a), mb = members(b);
    // Order counts: a,b is not the same as b,a. A null list equals an empty one.
    return ma.size() == mb.size() && std::equal(ma.begin(), ma.end(), mb.begin()) ? 1 : 0;
}

t_atom_long objectlist_atom_sameobjects(t_objectlist* x, t_atom_long count, atom* av)
{
    if (!x || count != x->count || (count > 0 && !av))
        return 0;
    for (t_atom_long i = 0; i < count; ++i)
        if (atom_getobj(av + i) != x->members[i])
            return 0;
    return 1;
}

t_atom_long objectlist_contains(t_objectlist* x, object* o)
{
    const auto m = kiv::patcher::members(x);
    return std::find(m.begin(), m.end(), o) != m.end() ? 1 : 0;
}

// A null list is left untouched and matches only an empty selection.
t_atom_long objectlist_matchlist(t_objectlist* x, t_atom_long count, object** objects)
{
    if (!x)
        return count == 0 ? 1 : 0;
    if (count != x->count || (count > 0 && !objects))
        return 0;
    // The sizes already agree, so only membership is checked and order is ignored: a list a,b
    // matches the selection b,a.
    for (t_atom_long i = 0; i < count; ++i)
        if (!objectlist_contains(x, objects[i]))
            return 0;
    return 1;
}

symbol* objectlist_classname(t_objectlist* x)
{
    symbol* name = nullptr;
    for (object* o : kiv::patcher::members(x)) {
        symbol* s = o ? object_classname(o) : nullptr;
        if (name && s != name)
            return nullptr;
        name = s;
    }
    return name;
}

t_atom_long objectlist_sameclass(t_objectlist* x)
{
    return objectlist_classname(x) ? 1 : 0;
}

t_atom_long objectlist_allhasstyle(t_objectlist* x)
{
    return kiv::patcher::all_or_any(x, true, kiv::patcher::s_hooks.hasstyle);
}

t_atom_long objectlist_anyhasstyle(t_objectlist* x)
{
    return kiv::patcher::all_or_any(x, false, kiv::patcher::s_hooks.hasstyle);
}

void objectlist_remove(t_objectlist* x, object* o)
{
    using namespace kiv::patcher;
    const auto m = members(x);
    // Searching backwards removes the last occurrence. For a,b,a and o = a the match is at index
    // 2, so the two copies below leave a,b.
    const auto last = std::find(m.rbegin(), m.rend(), o);
    if (last == m.rend())
        return;
    const auto at = static_cast<t_atom_long>(m.rend() - last - 1);
    object** rest = new_members(x->count - 1);
    // Removing the only member gives a null array by design. Otherwise null means memory ran out,
    // and the list stays as it was.
    if (x->count > 1 && !rest)
        return;
    std::copy(m.begin(), m.begin() + at, rest);
    std::copy(m.begin() + at + 1, m.end(), rest + at);
    sysmem_freeptr(x->members);
    x->members = rest;
    --x->count;
}

}  // extern "C"
